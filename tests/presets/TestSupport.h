#pragma once
#include "PluginProcessor.h"
#include <gtest/gtest.h>
#include <clocale>
#include <cstdlib>

namespace presettest
{
    // A temporary HOME for the user preset tree; restores the old HOME afterwards.
    struct TempHome
    {
        TempHome()
        {
            if (auto* h = std::getenv ("HOME"))
                oldHome = h;
            dir = juce::File::createTempFile ("home");
            dir.createDirectory();
            ::setenv ("HOME", dir.getFullPathName().toRawUTF8(), 1);
        }
        ~TempHome()
        {
            ::setenv ("HOME", oldHome.toRawUTF8(), 1);
            dir.deleteRecursively();
        }
        juce::String oldHome;
        juce::File dir;
    };

    inline float value (MarlockProcessor& p, const juce::String& id)
    {
        auto* param = p.apvts.getParameter (id);
        return param == nullptr ? -12345.0f : param->convertFrom0to1 (param->getValue());
    }

    inline float defaultValue (MarlockProcessor& p, const juce::String& id)
    {
        auto* param = p.apvts.getParameter (id);
        return param->convertFrom0to1 (param->getDefaultValue());
    }

    inline void set (MarlockProcessor& p, const juce::String& id, float v)
    {
        auto* param = p.apvts.getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (v));
    }

    struct Identity
    {
        juce::String name, folder;
        bool factory;
        bool operator== (const Identity& o) const { return name == o.name && folder == o.folder && factory == o.factory; }
    };
    inline std::ostream& operator<< (std::ostream& os, const Identity& i)
    {
        return os << "{" << i.name << " | " << i.folder << " | " << i.factory << "}";
    }

    inline Identity identity (MarlockProcessor& p)
    {
        const juce::ScopedLock sl (p.presetLock);
        return { p.presetName, p.presetFolder, p.presetFactory };
    }

    // Counts the processor's change messages, delivered on demand.
    struct ChangeCounter : juce::ChangeListener
    {
        explicit ChangeCounter (MarlockProcessor& proc) : p (proc)
        {
            juce::MessageManager::getInstance(); // change messages need a message queue to be posted to
            p.addChangeListener (this);
        }
        ~ChangeCounter() override { p.removeChangeListener (this); }
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
        int take()
        {
            p.dispatchPendingMessages();
            const int c = count;
            count = 0;
            return c;
        }
        MarlockProcessor& p;
        int count = 0;
    };

    // Switches LC_ALL to a comma-decimal locale for the scope (tools/deps.sh generates
    // de_DE.UTF-8). False when the locale is missing.
    struct CommaLocale
    {
        CommaLocale()
        {
            ok = std::setlocale (LC_ALL, "de_DE.UTF-8") != nullptr;
            if (ok)
            {
                char buf[16];
                std::snprintf (buf, sizeof (buf), "%.1f", 1.5);
                ok = juce::String (buf) == "1,5";
            }
        }
        ~CommaLocale() { std::setlocale (LC_ALL, "C"); }
        bool ok = false;
    };
}
