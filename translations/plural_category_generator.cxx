// Build step: writes the plural category of every whole number an interface language
// distinguishes, as ICU's plural rules give it (see plural_category_table.h).
//
//   kelmar-plural-category-generator <output.cpp> <language code>...

#include "translations/plural_category_table.h"

#include <unicode/uclean.h>
#include <unicode/upluralrules.h>
#include <unicode/ustring.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace Table = kelmar::PluralCategoryTable;

char categoryLetter(UPluralRules* rules, double number)
{
    UChar keyword[32];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = uplrules_select(rules, number, keyword, 32, &status);
    if (U_FAILURE(status) || length <= 0)
        return 'x';
    char name[32] = {};
    u_UCharsToChars(keyword, name, length < 31 ? length : 31);
    const std::string found(name);
    if (found == "zero")
        return 'z';
    if (found == "one")
        return 'o';
    if (found == "two")
        return 't';
    if (found == "few")
        return 'f';
    if (found == "many")
        return 'm';
    return 'x';
}

// The ICU locale whose rules an interface language follows. ICU's bare "pt" is Brazil's
// Portuguese (0 and 1 take "one"); the interface's "pt" is Portugal's, where only 1 does.
std::string rulesLocale(const std::string& locale)
{
    return locale == "pt" ? "pt_PT" : locale;
}

std::string row(const std::string& locale)
{
    UErrorCode status = U_ZERO_ERROR;
    UPluralRules* rules = uplrules_openForType(rulesLocale(locale).c_str(), UPLURAL_TYPE_CARDINAL, &status);
    std::string small;
    char million = 'x';
    if (U_SUCCESS(status) && rules) {
        for (int n = 0; n < Table::smallCount; ++n)
            small += categoryLetter(rules, n);
        million = categoryLetter(rules, 1000000);
    } else {
        small.assign(Table::smallCount, 'x');
    }
    if (rules)
        uplrules_close(rules);
    std::ostringstream out;
    out << "    {\"" << locale << "\", \"" << small << "\", '" << million << "'},\n";
    return out.str();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <output.cpp> <language code>...\n", argv[0]);
        return 2;
    }
    std::ostringstream source;
    source << "// Written by kelmar-plural-category-generator from ICU's plural rules; do not edit.\n"
              "#include \"translations/plural_category_table.h\"\n\n"
              "namespace kelmar::PluralCategoryTable {\n\n"
              "const Row rows[] = {\n";
    for (int i = 2; i < argc; ++i) {
        std::string locale = argv[i];
        for (char& c : locale)
            if (c == '-')
                c = '_';
        source << row(locale);
    }
    source << "};\n\nconst int rowCount = " << (argc - 2) << ";\n\n} // namespace kelmar::PluralCategoryTable\n";
    u_cleanup();

    const std::string text = source.str();
    // An unchanged source is left untouched, so the build need not compile and link again.
    std::ifstream existing(argv[1], std::ios::binary);
    if (existing && std::string(std::istreambuf_iterator<char>(existing), {}) == text)
        return 0;
    existing.close();
    std::ofstream output(argv[1], std::ios::binary | std::ios::trunc);
    output << text;
    output.close();
    if (!output) {
        std::fprintf(stderr, "could not write %s\n", argv[1]);
        std::remove(argv[1]);
        return 1;
    }
    return 0;
}
