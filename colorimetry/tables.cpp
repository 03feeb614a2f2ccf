/*
 * Holds the hand-written constants that sit beside the generated tables: one display colour per
 * TM-30 colour evaluation sample, sixteen fixed colour texts, and spd_from_table. spd_from_table
 * copies one value column of any ConstTable, together with its wavelength column, into an owning
 * SPDTable. Callers such as the TM-30 evaluation read CES_REF_RGB by sample index, so entry i must
 * stay the colour of sample i + 1.
 */
#include "colorimetry/tables.hpp"

namespace q58::colorimetry {

// Display colour of each TM-30 colour evaluation sample; some components exceed 255 and are
// clamped where they are turned into colour texts.
const std::array<CesRefRgb, 99> CES_REF_RGB{
    CesRefRgb{"CES1", 258, 185, 178},  CesRefRgb{"CES2", 214, 96, 112},   CesRefRgb{"CES3", 95, 59, 58},
    CesRefRgb{"CES4", 216, 133, 124},  CesRefRgb{"CES5", 183, 63, 73},    CesRefRgb{"CES6", 155, 94, 85},
    CesRefRgb{"CES7", 156, 53, 57},    CesRefRgb{"CES8", 149, 57, 58},    CesRefRgb{"CES9", 73, 62, 56},
    CesRefRgb{"CES10", 265, 125, 94},  CesRefRgb{"CES11", 205, 86, 58},   CesRefRgb{"CES12", 231, 95, 62},
    CesRefRgb{"CES13", 139, 77, 51},   CesRefRgb{"CES14", 201, 164, 137}, CesRefRgb{"CES15", 208, 150, 117},
    CesRefRgb{"CES16", 150, 87, 53},   CesRefRgb{"CES17", 153, 93, 55},   CesRefRgb{"CES18", 163, 113, 78},
    CesRefRgb{"CES19", 223, 143, 72},  CesRefRgb{"CES20", 222, 123, 35},  CesRefRgb{"CES21", 279, 182, 79},
    CesRefRgb{"CES22", 254, 158, 57},  CesRefRgb{"CES23", 259, 218, 163}, CesRefRgb{"CES24", 272, 210, 111},
    CesRefRgb{"CES25", 220, 149, 0},   CesRefRgb{"CES26", 274, 205, 86},  CesRefRgb{"CES27", 195, 167, 111},
    CesRefRgb{"CES28", 108, 92, 49},   CesRefRgb{"CES29", 251, 204, 81},  CesRefRgb{"CES30", 170, 143, 86},
    CesRefRgb{"CES31", 253, 212, 86},  CesRefRgb{"CES32", 210, 173, 38},  CesRefRgb{"CES33", 248, 217, 133},
    CesRefRgb{"CES34", 163, 141, 33},  CesRefRgb{"CES35", 105, 95, 51},   CesRefRgb{"CES36", 210, 189, 152},
    CesRefRgb{"CES37", 116, 110, 51},  CesRefRgb{"CES38", 228, 210, 138}, CesRefRgb{"CES39", 84, 80, 58},
    CesRefRgb{"CES40", 118, 115, 71},  CesRefRgb{"CES41", 229, 216, 168}, CesRefRgb{"CES42", 148, 174, 46},
    CesRefRgb{"CES43", 157, 186, 50},  CesRefRgb{"CES44", 69, 64, 55},    CesRefRgb{"CES45", 113, 147, 63},
    CesRefRgb{"CES46", 143, 164, 94},  CesRefRgb{"CES47", 161, 169, 116}, CesRefRgb{"CES48", 160, 200, 122},
    CesRefRgb{"CES49", 84, 116, 62},   CesRefRgb{"CES50", 101, 136, 92},  CesRefRgb{"CES51", 116, 144, 103},
    CesRefRgb{"CES52", 58, 107, 65},   CesRefRgb{"CES53", 0, 136, 86},    CesRefRgb{"CES54", 199, 221, 184},
    CesRefRgb{"CES55", 182, 212, 178}, CesRefRgb{"CES56", 88, 190, 150},  CesRefRgb{"CES57", 0, 156, 120},
    CesRefRgb{"CES58", 0, 146, 117},   CesRefRgb{"CES59", 198, 220, 189}, CesRefRgb{"CES60", 223, 216, 192},
    CesRefRgb{"CES61", 169, 189, 167}, CesRefRgb{"CES62", 157, 155, 139}, CesRefRgb{"CES63", 81, 77, 70},
    CesRefRgb{"CES64", 26, 154, 147},  CesRefRgb{"CES65", 63, 98, 93},    CesRefRgb{"CES66", 0, 115, 120},
    CesRefRgb{"CES67", 0, 123, 131},   CesRefRgb{"CES68", 118, 155, 155}, CesRefRgb{"CES69", 116, 122, 119},
    CesRefRgb{"CES70", 134, 178, 192}, CesRefRgb{"CES71", 49, 84, 102},   CesRefRgb{"CES72", 185, 181, 169},
    CesRefRgb{"CES73", 73, 141, 172},  CesRefRgb{"CES74", 67, 63, 59},    CesRefRgb{"CES75", 54, 76, 100},
    CesRefRgb{"CES76", 73, 109, 161},  CesRefRgb{"CES77", 86, 100, 127},  CesRefRgb{"CES78", 73, 98, 150},
    CesRefRgb{"CES79", 174, 170, 186}, CesRefRgb{"CES80", 159, 144, 175}, CesRefRgb{"CES81", 107, 87, 137},
    CesRefRgb{"CES82", 229, 207, 200}, CesRefRgb{"CES83", 185, 163, 176}, CesRefRgb{"CES84", 71, 61, 62},
    CesRefRgb{"CES85", 104, 86, 98},   CesRefRgb{"CES86", 173, 136, 173}, CesRefRgb{"CES87", 111, 71, 114},
    CesRefRgb{"CES88", 179, 119, 158}, CesRefRgb{"CES89", 113, 67, 100},  CesRefRgb{"CES90", 133, 74, 114},
    CesRefRgb{"CES91", 211, 186, 170}, CesRefRgb{"CES92", 159, 112, 126}, CesRefRgb{"CES93", 187, 141, 147},
    CesRefRgb{"CES94", 126, 65, 91},   CesRefRgb{"CES95", 205, 143, 154}, CesRefRgb{"CES96", 230, 165, 171},
    CesRefRgb{"CES97", 165, 89, 110},  CesRefRgb{"CES98", 218, 104, 130}, CesRefRgb{"CES99", 185, 73, 105},
};

// Sixteen #rrggbb colour texts, held as string views over string literals. The literals have
// static storage, so the views stay valid for the whole run and need no set-up at start-up.
const std::array<std::string_view, 16> TM_30_18_BIN_COLORS{
    "#a35c60", "#cc765e", "#cc8145", "#d8ac62", "#ac9959", "#919e5d", "#668b5e", "#61b290",
    "#7bbaa6", "#297a7e", "#53788d", "#708ab2", "#988caa", "#735877", "#8f6682", "#ba7a8e",
};

// Turns one column of a constant table into a spectrum the caller owns and may change. For
// example, spd_from_table(STANDARD_ILLUMINANT_D65_380_780_1NM) gives 401 rows from [380, S(380)]
// to [780, S(780)]. With CMF_2DEG_380_780_1NM and column 2, the result is ȳ against wavelength.
SPDTable spd_from_table(const ConstTable& table, std::size_t column) {
    // The vector is sized to the row count up front, so each row is written by index and the
    // result has exactly table.rows entries.
    SPDTable spd(table.rows);
    // Only the value column goes through at(). A column past the last one throws std::out_of_range
    // on the first row and names the index and the table size. A table with zero rows is never
    // checked and gives an empty spectrum.
    for (std::size_t r = 0; r < table.rows; ++r) spd[r] = {table(r, 0), table.at(r, column)};
    // The result is a copy, so changes to it never reach the compiled-in constant data.
    return spd;
}

}  // namespace q58::colorimetry
