#pragma once
#include "processor/PluginProcessor.h"
#include "GateClock.h"
#include "Locales.h"
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>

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

    // Audio playing on a thread of its own: a 196 Hz tone into the processor in blocks of 256 at
    // 48 kHz, paced loosely; while `counting` is set, blocks whose output is silent are counted.
    // The processor's preset gate runs on the test's clock, which this thread moves by the audio
    // it plays, not by the time that passes: a change waits for this thread however long a busy
    // machine keeps it from running.
    struct PlayingAudio
    {
        static constexpr double rate = 48000.0;
        static constexpr int block = 256;

        explicit PlayingAudio (MarlockProcessor& processor) : proc (processor)
        {
            GateClock::use (proc);
            proc.setRateAndBufferSizeDetails (rate, block);
            proc.prepareToPlay (rate, block);
            audio = std::thread ([this]
            {
                juce::AudioBuffer<float> buffer (2, block);
                juce::MidiBuffer midi;
                juce::uint32 played = 0; // ms
                for (int n = 0; ! stop;)
                {
                    for (int i = 0; i < block; ++i, ++n)
                        buffer.setSample (0, i, 0.2f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 196.0 * n / rate));
                    buffer.clear (1, 0, block);
                    proc.processBlock (buffer, midi);
                    // The gate's clock goes by the audio played: a change the gate holds
                    // longer than its timeout is let through, never waited on for good.
                    const auto now = (juce::uint32) (n * 1000.0 / rate);
                    GateClock::advance (now - played);
                    played = now;
                    ++blocks;
                    if (counting && buffer.getMagnitude (0, 0, block) == 0.0f)
                        ++silentBlocks;
                    std::this_thread::sleep_for (std::chrono::microseconds (500));
                }
            });
        }
        ~PlayingAudio()
        {
            stop = true;
            audio.join();
        }
        void waitBlocks (int count) const
        {
            for (const int until = blocks + count; blocks < until;)
                std::this_thread::yield();
        }

        MarlockProcessor& proc;
        std::atomic<bool> stop { false }, counting { false };
        std::atomic<int> silentBlocks { 0 }, blocks { 0 };
        std::thread audio;
    };

    // Switches LC_ALL to a comma-decimal locale for the scope: German's numbers in UTF-8, made
    // under a name no system has (see Locales.h), so that it is there whatever locales the
    // machine has. `ok` false, and why in `failure`, where it could not be switched.
    struct CommaLocale
    {
        CommaLocale()
        {
            static const testing_support::MadeLocales made ({ { "de_DE", "UTF-8", "xx_XX.UTF-8" } });
            if (made.folder == juce::File())
            {
                failure = "no comma-decimal locale made: " + made.failure.toStdString();
                return;
            }
            bool set = false;
            {
                const testing_support::ScopedVariable path ("LOCPATH", made.folder.getFullPathName().toStdString());
                set = std::setlocale (LC_ALL, "xx_XX.UTF-8") != nullptr;
            }
            char buf[16];
            std::snprintf (buf, sizeof (buf), "%.1f", 1.5);
            ok = set && std::string (buf) == "1,5";
            failure = set ? "1.5 printed as " + std::string (buf) : "the comma-decimal locale made could not be set";
        }
        ~CommaLocale() { std::setlocale (LC_ALL, "C"); }
        bool ok = false;
        std::string failure;
    };
}
