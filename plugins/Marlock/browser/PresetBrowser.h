#pragma once
#include <JuceHeader.h>
#include "PresetSource.h"

#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class MarlockProcessor;

namespace rk
{
class ArtImage;
struct Skin;
}

namespace mk
{
// The editor's preset browser: one component over the whole editor with a tab on the right
// edge that opens a panel of the factory folders, the user's folders and their presets.
// Everything it shows is drawn from the art catalogue in design pixels of the 1152 x 768
// canvas; its child buttons are transparent carriers of clicks, focus and accessibility texts.
class PresetBrowser : public juce::Component,
                      public juce::ChangeListener,
                      public juce::Timer
{
public:
    enum class Width { narrow = 0, wide = 1 };
    enum class Step { none = 0, save = 1, newFolder = 2, rename = 3, remove = 4, replace = 5 };

    enum class RowKind { spacer = 0, folder = 1, preset = 2, scrollUp = 3, scrollDown = 4 };

    // One row of the panel.
    struct Entry
    {
        RowKind kind = RowKind::spacer;
        int column = 0;     // 0: the narrow column or the wide folder column; 1: wide presets
        int row = 0;        // within its column, 0 at the top
        int folder = -1;    // index into folders for folder and preset rows
        int preset = -1;    // index into that folder's presets for preset rows
        bool active = false;    // the open folder, or the loaded preset
        bool expanded = false;  // narrow folder row listing its presets under it
        juce::String label;     // scroll-up row: "1-13 OF 20"
    };

    // The panel's layout in design pixels.
    struct Geometry
    {
        juce::Rectangle<float> panel;
        std::array<juce::Rectangle<float>, 2> columns;
        int columnCount = 1;
        int rows = 0;
        float keysTop = 0.0f;
        float keysBand = 0.0f;
        juce::Rectangle<float> sheet;
    };

    // The browser's one button class: a picture or nothing, and a focus ring.
    class Button : public juce::Button
    {
    public:
        explicit Button (const juce::String& name);
        ~Button() override;

        const rk::ArtImage* art = nullptr;
        juce::Rectangle<float> designBounds;
        std::function<float (juce::Graphics&)> drawScale;

        void focusGained (FocusChangeType) override;
        void focusLost (FocusChangeType) override;
        void paintButton (juce::Graphics&, bool, bool) override;

        void setTexts (const juce::String& title, const juce::String& description, const juce::String& help);
    };

    // The one-line name field of a step; the browser draws it.
    class NameField : public juce::Component
    {
    public:
        NameField();
        ~NameField() override;

        juce::String text;
        int caret = 0;
        int maxLength = 60;
        bool allSelected = false;
        std::function<void()> onReturn;
        std::function<void()> onChange;

        bool keyPressed (const juce::KeyPress&) override;
        void focusGained (FocusChangeType) override;
        void focusLost (FocusChangeType) override;
        std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

        void insert (const juce::String& s);
        // The whole text replaced: caret at the end, all of it selected when not empty.
        void setText (const juce::String& s);

        class Value : public juce::AccessibilityTextValueInterface
        {
        public:
            explicit Value (NameField& f) : field (f) {}
            ~Value() override = default;
            bool isReadOnly() const override { return false; }
            juce::String getCurrentValueAsString() const override { return field.text; }
            void setValueAsString (const juce::String& newValue) override;

        private:
            NameField& field;
        };

    private:
        void changed();
    };

    // The two glyph sheets, measured once per variant, and their tinted copies.
    struct Glyphs
    {
        static constexpr int count = 41;
        struct Sheet
        {
            juce::Image image;
            int cellWidth = 0;
            int cellHeight = 0;
            float scale = 1.0f;     // sheet pixels per design pixel
            std::array<int, count> inkLeft {};
            std::array<int, count> inkRight {};
            std::array<bool, count> hasInk {};
        };
        struct Tint
        {
            juce::Image image;
            std::array<juce::Image, count> cells;   // each glyph's cell, cut once
        };

        Sheet large, small;
        std::map<std::pair<juce::int64, juce::uint32>, Tint> tints;

        const Sheet& sheet (const rk::Skin& skin, bool wantLarge, float artScale);
        const Tint& tint (const Sheet& s, juce::Colour colour);
    };

    // Sliced pictures as drawn at device resolution, keyed by picture and device splits, so
    // that steady drawing blits them instead of stretching their cells again.
    struct Slices
    {
        using Key = std::array<juce::int64, 8>;
        std::map<Key, juce::Image> images;
    };

    // What one paint draws with.
    struct Painter
    {
        enum class Align { left = 0, centre = 1, right = 2 };

        juce::Graphics& graphics;
        const rk::Skin& skin;
        juce::Rectangle<float> area;
        float uiScale = 1.0f;
        Glyphs& glyphs;
        float deviceScale = 1.0f;
        float artScale = 1.0f;
        Slices& slices;

        float toX (float designX) const { return designX * uiScale + area.getX(); }
        float toY (float designY) const { return designY * uiScale + area.getY(); }
        float snap (float v) const { return std::round (v * deviceScale) / deviceScale; }
        juce::Rectangle<float> snapped (juce::Rectangle<float> design) const;

        void slice (const juce::String& picture, float nominalW, float nominalH,
                    float left, float top, float right, float bottom, juce::Rectangle<float> dest);
        void text (const juce::String& text, float x, float y, float size, juce::Colour colour,
                   Align align, float maxWidth);
        void fill (juce::Rectangle<float> design, juce::Colour colour);
        // A triangle about a centre, corners given relative to it, in design pixels.
        void triangle (juce::Point<float> centre, juce::Point<float> a, juce::Point<float> b,
                       juce::Point<float> c, juce::Colour colour);
    };

    PresetBrowser (MarlockProcessor& processor, const rk::Skin& skin);
    ~PresetBrowser() override;

    // Editor-facing.
    std::function<void()> onOpen;
    std::function<void (bool)> onWidthChange;
    std::function<void()> onClose;
    // Told every accessibility announcement the browser makes (the platform may have no reader).
    std::function<void (const juce::String&)> onAnnouncement;

    MarlockProcessor& processor;
    const rk::Skin& skin;

    bool open = false;
    Width width = Width::narrow;
    Width preferredWidth = Width::narrow;
    std::vector<PresetFolder> folders;
    MarlockProcessor::UserLibraryListing listing; // the user library as last read
    // The loaded preset's folder as its key has it: a user folder by its name on disk, byte for
    // byte (PresetFolder::diskName), once it is known which listed folder that is.
    juce::String loadedFolder;
    juce::String loadedName;
    bool loadedUser = false;
    bool loadedLoose = false;
    // The loaded user preset's file, when the processor knows it: the mark follows the file,
    // as several files may be listed under one name.
    juce::File loadedFile;
    juce::String seenName, seenFolder;
    juce::String openKey;
    juce::String lastOpenKey;
    int scroll = 0;
    int folderScroll = 0;
    bool hasScroll = false;
    int scrollPage = 0;
    int scrollTotal = 0;
    std::vector<Entry> entries;
    Step step = Step::none;
    juce::String hint;
    juce::String saveFolder;        // the folder SAVE writes into, by its name on disk
    juce::String keptName;
    bool returnToSave = false;
    bool caretOn = true;
    int lastFocus = -1;

    juce::Rectangle<float> designArea { 0.0f, 0.0f, 1152.0f, 768.0f };
    float uiScale = 1.0f;
    Geometry geometry;
    std::unique_ptr<Button> tabButton, widthButton;
    std::vector<std::unique_ptr<Button>> actionKeys;
    std::unique_ptr<NameField> nameField;
    std::unique_ptr<Button> okButton, cancelButton;
    std::vector<std::unique_ptr<Button>> rowButtons;
    std::vector<std::unique_ptr<Button>> chipButtons;
    int chipFirst = 0;
    std::unique_ptr<Glyphs> glyphs;
    std::unique_ptr<Slices> slices;

    // Model.
    static juce::String keyOf (const PresetFolder& folder);
    juce::String loadedKey() const;
    int findFolder (const juce::String& key) const;
    int openFolderIndex() const;
    // The index of the loaded preset among a folder's presets, -1 when it is not there: the
    // one of its file when that is known, else the first of its name.
    int loadedPreset (int folderIndex) const;
    // The user folders SAVE offers, by their names on disk; "MY TONES" when there are none.
    juce::StringArray userFolderNames() const;
    // The index among those of the one SAVE writes into: saveFolder itself, else the first
    // that matches it in any letter case, as the store finds a folder; -1 when none does.
    int chosenFolder (const juce::StringArray& names) const;
    void clampScroll();
    void syncLoadedFromProcessor();
    void refreshData();
    void readFolders();
    // refreshData after the read: folders gone, the loaded preset gone, then rebuild.
    void settleFolders();
    // Rebuilds the rows; after a scroll only the column that scrolled is repainted.
    void rebuild (int scrolledColumn = -1);
    void buildEntries();
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    // Navigation and focus.
    void openBrowser();
    void closeBrowser();
    bool escape();
    void toggleFolder (int folderIndex);
    void loadPreset (int folderIndex, int presetIndex);
    void scrollBy (int rows);
    void moveFocus (int delta, bool horizontal);
    void ensureLoadedVisible();
    void focusFirst();
    void focusEntry (RowKind kind, const juce::String& folderKey, int presetIndex);
    void setFocusIndex (int index);
    void switchWidth();
    bool hitTest (int x, int y) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    bool keyPressed (const juce::KeyPress&) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    // Steps.
    void startStep (Step s);
    void cancelStep();
    void confirmStep();
    void setHint (const juce::String& text);
    juce::String defaultSaveName() const;
    void timerCallback() override;

    // Construction and geometry.
    void setDesignArea (juce::Rectangle<float> area, float scale);
    void resized() override;
    void computeGeometry();
    void layoutButtons();
    juce::Rectangle<float> toScreen (juce::Rectangle<float> r) const;
    juce::Rectangle<int> toScreenInt (juce::Rectangle<float> r) const;
    juce::Rectangle<float> tabDesign() const;
    static int rowsFor (float keyBand);

    // Drawing.
    void paint (juce::Graphics&) override;
    void paintPanel (Painter&);
    void paintSheet (Painter&);
    // What the open panel covers with its shadow, in component pixels.
    juce::Rectangle<int> panelArea() const;
    // Repaints what the panel covers now and what it covered at the last repaint.
    void repaintPanel();

    // Words of the drawn lettering.
    static const char* const glyphOrder;
    static const std::array<const char*, 4> labels;

private:
    bool userPresetLoaded() const { return loadedName.isNotEmpty() && loadedUser; }
    juce::Rectangle<int> lastPanelArea;
    juce::Point<float> toDesign (juce::Point<float> p) const;
    bool isVisibleRow (int index) const;
    void readIdentity (juce::String& name, juce::String& folder) const;
    juce::File identityFile() const;
    // The processor's identity as seen now, and the loaded preset from it.
    void takeIdentity (const juce::String& name, const juce::String& folder);
    // The loaded preset as listed, where only the names a session keeps find it (readFolders).
    void findLoadedByNames();
    void stopStep();
    void announce (const juce::String& text);
    void layoutRows();
    void layoutSheet();
    void layoutChips();
    void pressSaveKey();
    void pressNewFolderKey();
    void openNewFolderFromSave();
    void confirmNewFolder();
    void confirmRename();
    void confirmRemove();
    void confirmSave();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBrowser)
};
} // namespace mk
