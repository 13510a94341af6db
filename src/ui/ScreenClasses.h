#pragma once
// Screen classes by name: the manager creates a screen's logic from its record's LogicType and
// its panel from the PanelType member's name. The game's own table lives with the screens
// (screens/ScreenRegistry.cpp) and is handed over at start-up; tests may add classes of their own.
//   ScreenClasses::Use(table);                      // table of SCREEN_CLASS(TipPanel), ...
//   ScreenClasses::Find("TipLogic")->newLogic();    // null newLogic: the class is no logic
#include <memory>
#include <span>
#include <string_view>
#include <type_traits>

class BaseLogic;
class BasePanel;

struct ScreenClass {
    std::string_view name;
    std::unique_ptr<BaseLogic> (*newLogic)() = nullptr;   // set for subclasses of BaseLogic
    std::unique_ptr<BasePanel> (*newPanel)() = nullptr;   // set for subclasses of BasePanel

    template <class T>
    static constexpr ScreenClass Of(std::string_view name) {
        ScreenClass c{name};
        if constexpr (std::is_base_of_v<BaseLogic, T> && !std::is_same_v<BaseLogic, T>)
            c.newLogic = [] { return std::unique_ptr<BaseLogic>(new T()); };
        if constexpr (std::is_base_of_v<BasePanel, T> && !std::is_same_v<BasePanel, T>)
            c.newPanel = [] { return std::unique_ptr<BasePanel>(new T()); };
        return c;
    }
};

// One table entry named exactly like its class.
#define SCREEN_CLASS(T) ScreenClass::Of<T>(#T)

class ScreenClasses {
public:
    // The game's table (kept by reference: a static array).
    static void Use(std::span<const ScreenClass> table);
    // Extra classes looked up before the table (tests); Remove takes them away again.
    static void Add(const ScreenClass& c);
    static void Remove(std::string_view name);
    static const ScreenClass* Find(std::string_view name);
};
