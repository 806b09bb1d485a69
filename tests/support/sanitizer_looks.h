#pragma once

#include <QString>

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace kelmar::testing {

// Tests of drawn screens walk many looks and languages. The ordinary run walks them all:
// each is checked for what it draws. Under the sanitizers only the cases that run code of
// their own are walked (a native look, a curated theme's painting, a right-to-left layout):
// the others run that same code again in other colours and texts, which the ordinary run
// has checked. `keepUnderSanitizers` says which.
template <typename Cases, typename Keep>
auto casesToWalk(const Cases& cases, [[maybe_unused]] Keep keepUnderSanitizers)
{
    using Case = std::decay_t<decltype(*std::begin(cases))>;
    std::vector<Case> walked(std::begin(cases), std::end(cases));
#if defined(KELMAR_SANITIZER_RUNTIME)
    std::erase_if(walked, [&keepUnderSanitizers](const Case& each) { return !keepUnderSanitizers(each); });
#endif
    return walked;
}

// The same for a table of looks with names: under the sanitizers, those named in `ownCode`.
template <typename Look, std::size_t count>
std::vector<Look> looksToWalk(const Look (&looks)[count], std::initializer_list<std::string_view> ownCode)
{
    return casesToWalk(looks, [ownCode](const Look& look) {
        return std::find(ownCode.begin(), ownCode.end(), std::string_view(look.name)) != ownCode.end();
    });
}

// The interface languages given; under the sanitizers one of each writing direction.
template <typename Languages>
auto languagesToWalk(const Languages& languages)
{
    return casesToWalk(languages, [](const auto& language) {
        return language.rawValue() == QLatin1String("en") || language.rawValue() == QLatin1String("ar");
    });
}

// For looks as (theme mode, curated theme) pairs: keeps the native looks and one curated
// theme, whose painting every curated theme shares.
inline auto nativeLooksAndCurated(QString curated)
{
    return [curated = std::move(curated)](const std::pair<QString, QString>& look) {
        return look.second.isEmpty() || look.second == curated;
    };
}

} // namespace kelmar::testing
