#pragma once

namespace kelmar::PluralCategoryTable {

// The plural category ICU gives each whole number in an interface language, taken at
// build time (plural_category_generator.cxx) so that the program need not open ICU.
// Letters: 'z' zero, 'o' one, 't' two, 'f' few, 'm' many, 'x' other.
//
// The integer rules of the interface languages look at most at n % 100 below a
// million and at whether n is a whole number of millions, so the categories of 0…199
// and of 1 000 000 decide every count: a larger n behaves as 100 + n % 100, a whole
// number of millions as 1 000 000.
inline constexpr int smallCount = 200;

struct Row {
    const char* locale;           // ICU's name ("pt_BR")
    char small[smallCount + 1];   // categories of 0 … 199
    char million;                 // category of 1 000 000
};

extern const Row rows[];
extern const int rowCount;

} // namespace kelmar::PluralCategoryTable
