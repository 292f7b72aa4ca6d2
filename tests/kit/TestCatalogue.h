#pragma once
// Small in-memory art catalogues for the kit's tests: PNG bytes encoded from images the test
// draws, JSON texts, and any bytes a test wants to see refused.
#include "ArtSource.h"
#include "TestPaths.h"

#include <JuceHeader.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace kit_test
{
inline juce::MemoryBlock pngBytes (const juce::Image& image)
{
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

// An image of one colour.
inline juce::Image solid (int w, int h, juce::Colour c)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    image.clear (image.getBounds(), c);
    return image;
}

// A catalogue with its own identifier list and lookup. The lookup is a plain function
// pointer, so each live catalogue takes one of a few slots with a getter of its own.
class TestCatalogue
{
public:
    TestCatalogue()
    {
        for (size_t i = 0; i < slots().size(); ++i)
            if (slots()[i] == nullptr)
            {
                slot = (int) i;
                slots()[i] = this;
                return;
            }
        jassertfalse;
    }
    ~TestCatalogue() { slots()[(size_t) slot] = nullptr; }

    TestCatalogue& add (const std::string& id, const juce::MemoryBlock& bytes)
    {
        ids.push_back (id);
        data.push_back (bytes);
        names.clear();
        return *this;
    }
    TestCatalogue& text (const std::string& id, const std::string& s)
    {
        return add (id, juce::MemoryBlock (s.data(), s.size()));
    }
    TestCatalogue& png (const std::string& id, const juce::Image& image) { return add (id, pngBytes (image)); }
    // An identifier whose lookup answers null.
    TestCatalogue& missing (const std::string& id)
    {
        add (id, {});
        absent.push_back (id);
        return *this;
    }

    rk::ArtSource source()
    {
        names.clear();
        for (auto& id : ids)
            names.push_back (id.c_str());
        return { names.data(), (int) names.size(), getters()[(size_t) slot] };
    }

    // Lookups made so far, per identifier and in all.
    int calls (const std::string& id) const
    {
        int n = 0;
        for (auto& c : callLog)
            n += c == id ? 1 : 0;
        return n;
    }
    int totalCalls() const { return (int) callLog.size(); }
    const void* bytesOf (const std::string& id) const
    {
        for (size_t i = 0; i < ids.size(); ++i)
            if (ids[i] == id)
                return data[i].getData();
        return nullptr;
    }

private:
    const char* lookup (const char* id, int& size)
    {
        size = 0;
        if (id == nullptr || *id == 0)
            return nullptr;
        callLog.push_back (id);
        for (auto& a : absent)
            if (a == id)
                return nullptr;
        for (size_t i = ids.size(); i-- > 0;)
            if (ids[i] == id)
            {
                size = (int) data[i].getSize();
                return static_cast<const char*> (data[i].getData());
            }
        return nullptr;
    }

    static std::array<TestCatalogue*, 8>& slots()
    {
        static std::array<TestCatalogue*, 8> s {};
        return s;
    }
    template <int N>
    static const char* get (const char* id, int& size)
    {
        if (auto* c = slots()[N])
            return c->lookup (id, size);
        size = 0;
        return nullptr;
    }
    using Getter = const char* (*) (const char*, int&);
    static const std::array<Getter, 8>& getters()
    {
        static const std::array<Getter, 8> g { &get<0>, &get<1>, &get<2>, &get<3>,
                                               &get<4>, &get<5>, &get<6>, &get<7> };
        return g;
    }

    int slot = 0;
    std::vector<std::string> ids, absent, callLog;
    std::vector<juce::MemoryBlock> data;
    std::vector<const char*> names;
};

inline std::string commonManifestText()
{
    return testpaths::sourceFile ("common/art/common.json").loadFileAsString().toStdString();
}
} // namespace kit_test
