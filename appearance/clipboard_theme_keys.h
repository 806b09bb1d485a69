#pragma once

namespace kelmar {

// The user-defaults keys of the theme family ("clipboard.theme." and the saved
// appearance), shared by the appearance code, the settings and the first-run guide.
namespace ClipboardThemeKey {

inline constexpr char prefix[] = "clipboard.theme.";

inline constexpr char mode[] = "clipboard.theme.mode";
inline constexpr char app[] = "clipboard.theme.app";
inline constexpr char menu[] = "clipboard.theme.menu";
inline constexpr char curated[] = "clipboard.theme.curated";
inline constexpr char userPresets[] = "clipboard.theme.userPresets";

inline constexpr char background[] = "clipboard.theme.background";
inline constexpr char menuBackground[] = "clipboard.theme.menuBackground";
inline constexpr char text[] = "clipboard.theme.text";
inline constexpr char accent[] = "clipboard.theme.accent";
inline constexpr char menuAccent[] = "clipboard.theme.menuAccent";
inline constexpr char cards[] = "clipboard.theme.cards";
inline constexpr char borders[] = "clipboard.theme.borders";

inline constexpr char useBackground[] = "clipboard.theme.useBackground";
inline constexpr char useMenuBackground[] = "clipboard.theme.useMenuBackground";
inline constexpr char useText[] = "clipboard.theme.useText";
inline constexpr char useAccent[] = "clipboard.theme.useAccent";
inline constexpr char useMenuAccent[] = "clipboard.theme.useMenuAccent";
inline constexpr char useCards[] = "clipboard.theme.useCards";
inline constexpr char useBorders[] = "clipboard.theme.useBorders";

inline constexpr char showInDock[] = "clipboard.showInDock";
inline constexpr char showInDockMigrated[] = "clipboard.showInDock.windowOpen.v1";

inline constexpr char savedAppearance[] = "clipboard.appearance.saved.v1";

} // namespace ClipboardThemeKey

// The values every reader uses while a theme key holds nothing.
namespace ClipboardThemeFallback {

inline constexpr char mode[] = "Native System";
inline constexpr char curated[] = "Doraded Uduvazer";
inline constexpr char userPresets[] = "[]";
inline constexpr char background[] = "202027";
inline constexpr char menuBackground[] = "202027";
inline constexpr char text[] = "F5F5F7";
inline constexpr char accent[] = "A855F7";
inline constexpr char menuAccent[] = "A855F7";
inline constexpr char cards[] = "34343D";
inline constexpr char borders[] = "696979";

} // namespace ClipboardThemeFallback

} // namespace kelmar
