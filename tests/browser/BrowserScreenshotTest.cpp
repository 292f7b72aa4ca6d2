// Screenshots of the browser for people to look at, written into the build folder
// ("browser-shots"): both widths at 1x and 2x, every step, and a long user list.
#include "BrowserRig.h"

using namespace browsertest;

namespace
{
// Writes eleven presets into the temporary home: eight in My Tones, one of them with a long name,
// two in Live Set and one with an empty folder argument.
void userLibrary (const TempHome& home)
{
    const char* tones[] = { "Warm Clean", "Blues Edge", "Crunch Rhythm", "Lead Solo", "Ambient Wash",
                            "Country Chicken Pickin With A Long Name", "Fuzz Wall", "Slapback" };
    for (auto* t : tones)
        home.preset ("My Tones", t);
    home.preset ("Live Set", "Opener");
    home.preset ("Live Set", "Ballad");
    home.preset ({}, "Scratch Idea");
}
} // namespace

TEST (BrowserScreenshots, BothWidthsEveryStepAndALongList)
{
    Rig rig;
    userLibrary (rig.home);
    auto& b = *rig.browser;
    // Loads a user preset so the browser has a loaded user preset, which the Rename and Delete
    // keys need in order to be shown.
    ASSERT_TRUE (rig.processor->loadUserPreset (rig.home.root().getChildFile ("My Tones/Crunch Rhythm.marlock")));

    // Taken before the tab is clicked, so the browser is still closed.
    rig.save ("closed");
    rig.click (*b.tabButton);
    rig.save ("narrow-1x");
    rig.save ("narrow-2x", 2.0f);

    rig.click (*b.actionKeys[0]);
    rig.save ("narrow-save");
    rig.save ("narrow-save-2x", 2.0f);
    // The save step offers the loaded preset's name in its own folder, so Return finds the name
    // taken and turns to the replace step.
    rig.key (juce::KeyPress::returnKey);
    rig.save ("narrow-replace");
    rig.key (juce::KeyPress::escapeKey);
    rig.click (*b.actionKeys[1]);
    rig.type ("a very long folder name for my stuff");
    rig.save ("narrow-newfolder");
    rig.key (juce::KeyPress::escapeKey);
    rig.click (*b.actionKeys[2]);
    rig.save ("narrow-rename");
    rig.key (juce::KeyPress::escapeKey);
    rig.click (*b.actionKeys[3]);
    rig.save ("narrow-delete");
    rig.key (juce::KeyPress::escapeKey);

    rig.click (*b.widthButton);
    rig.save ("wide-1x");
    rig.save ("wide-2x", 2.0f);
    rig.click (*b.actionKeys[0]);
    rig.save ("wide-save");
    rig.key (juce::KeyPress::escapeKey);
    rig.click (*b.actionKeys[3]);
    rig.save ("wide-delete");
    rig.key (juce::KeyPress::escapeKey);

    // A long user list, scrolled to its middle, in both widths.
    for (int i = 1; i <= 120; ++i)
        rig.home.preset ("Big List", "Preset Number " + juce::String (i));
    // The 120 presets were written straight to disk, so the browser reads its folders again before
    // Big List can be found and opened.
    b.refreshData();
    b.toggleFolder (b.findFolder ("u:Big List"));
    b.scrollBy (50);
    rig.save ("wide-long-list");
    rig.click (*b.widthButton);
    b.scrollBy (50);
    rig.save ("narrow-long-list");
    rig.save ("narrow-long-list-1.5x", 1.5f);
}
