// The library's module: its resources (the name lists, the parse tables, the format
// letters) and its ordinal table, registered with the platform's module table.

#include "exprlib.h"
#include "namelists.h"
#include "parsetable.h"

namespace expr {
namespace {

// Builds the descriptor that ties the library's data and its exported functions to the platform's
// module table. The resources, the numbered format letters and the ordinals are constant arrays,
// and kModule points at the three of them together with their lengths. LibraryInstance returns the
// instance that belongs to this descriptor, and EXPRPARSE uses it to find and load the parse table
// as a resource.
#define LIST(name, bytes) {RT_RCDATA, name, bytes, sizeof bytes}
// The size of a list comes from sizeof, so it also counts the nul that ends the string literal
// behind the closing 0xFF byte.
const WinResourceEntry kResources[] = {
    LIST("FuncNames", kFuncNames),       LIST("MonthNames", kMonthNames),
    LIST("MonthSNames", kMonthSNames),   LIST("DayNames", kDayNames),
    LIST("DaySNames", kDaySNames),       LIST("OrdNumbers", kOrdNumbers),
    LIST("OrdStrings", kOrdStrings),     LIST("TextOperators", kTextOperators),
    {"yyYACCTBL", "UD_RES_yyYACC", kParseTable, sizeof kParseTable},
};
#undef LIST

// The letters of the date-format language: month, day, year, the three period digits
// and the literal quote.
const WinStringEntry kStrings[] = {
    {1, "M"}, {2, "D"}, {3, "Y"}, {4, "4"}, {5, "3"}, {6, "2"}, {7, "\""},
};

#define ORD(n, fn) {n, #fn, reinterpret_cast<FARPROC>(&fn)}
// The number is written out in each entry and does not follow from the place in the array: 54 has
// no entry, so 55 comes directly after 53.
const WinOrdinalEntry kOrdinals[] = {
    ORD(1, WEP),           ORD(2, EXPRDISPLAY),    ORD(3, EXPRISCASESENS), ORD(4, EXPRSETCASE),    ORD(5, EXPREVAL),
    ORD(6, EXPRUSESFLD),   ORD(7, EXPRFINDFLD),    ORD(8, EXPRFMTCVT),     ORD(9, EXPREXIT),
    ORD(10, EXPRINIT),     ORD(11, EXPRPARSE),     ORD(12, EXPRUSESFLDS),  ORD(13, EXPRFINDFLDS),
    ORD(14, EXPREVALS),    ORD(15, EXPREXTRACTS),  ORD(16, EXPRCREATES),   ORD(17, EXPRDELS),
    ORD(18, EXPRADDS),     ORD(19, EXPRCMPS),      ORD(20, CMPVALUES),     ORD(21, EXPRCMPVALS),
    ORD(22, EXPRCONVERTVALS), ORD(23, EXPRSIZES),  ORD(24, GETSORTFIELD),  ORD(25, EXPRSETCASES),
    ORD(26, EXPRSUMINC),   ORD(27, EXPRSUMDEC),    ORD(28, EXPRSUMINIT),
    ORD(29, EXPRTYPE),     ORD(30, TODATE),        ORD(31, CONVDATE),      ORD(32, CONVTIME),
    ORD(33, ATOBOOL),      ORD(34, BOOLTOA),       ORD(35, ATODOUBLE),     ORD(36, DOUBLETOA),
    ORD(37, ATODATE),      ORD(38, DATETOA),       ORD(39, ATOTIME),       ORD(40, TIMETOA),
    ORD(41, CONVERTVAL),   ORD(42, NUMFORMAT),     ORD(43, NUMFMTMAXDIGIT), ORD(44, DATEFORMAT),
    ORD(45, MAKESOUND),    ORD(46, CMPLIKE),       ORD(47, CMPPREFIX),     ORD(48, CONVNUMFMTFRM),
    ORD(49, CONVDATEFMTFRM),   ORD(50, EXPRDELPARTS),  ORD(51, TOTIME),        ORD(52, EXPRFINDFLDSPECIAL),
    ORD(53, CMPVALUES2),   ORD(55, EXPRFIELDCLLBK), ORD(56, CLLBKSETCASE),
};
#undef ORD

// The lengths are computed from the arrays, so an added entry needs no second edit here.
const WinModuleDescriptor kModule = {
    "TALWEXPR", kStrings, sizeof kStrings / sizeof kStrings[0],
    kResources, sizeof kResources / sizeof kResources[0],
    kOrdinals, sizeof kOrdinals / sizeof kOrdinals[0],
};

}  // namespace

HINSTANCE LibraryInstance() { return WinModuleInstance(&kModule); }

}  // namespace expr

BRISLE_MODULE(expr::kModule)

