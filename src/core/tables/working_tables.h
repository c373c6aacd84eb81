// The working tables shared with the host program: the directory they live in,
// their file names and their fields (names, order, types, widths), in one
// place.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tables/dbf.h"

namespace zi::tables {

// The directory of the working tables, for the windows and the command line
// alike: C:\ZTEMP on Windows; elsewhere $ZTEMP, or $HOME/ZTEMP when it is not
// set (./ZTEMP without a home).
std::filesystem::path DirectorioTrabajo();

// The extensions of a table's file and of the index the host keeps beside it.
inline constexpr const char* kTableExtension = ".DBF";
inline constexpr const char* kIndexExtension = ".MDX";

// Table names as the files are called in the working directory (plus ".DBF").
inline constexpr const char* ASIGNOMT = "ASIGNOMT";
inline constexpr const char* PROFT = "PROFT";
inline constexpr const char* CURSOST = "CURSOST";
inline constexpr const char* GRUPOST = "GRUPOST";
inline constexpr const char* AULAT = "AULAT";
inline constexpr const char* ASIGT = "ASIGT";
inline constexpr const char* DIASHORAST = "DIASHORAST";
inline constexpr const char* SOLUC = "SOLUC";

// Physical form of the logical number types: a float is N(12,2), an integer
// N(11,0) (any 32-bit integer fits).
inline constexpr int kFloatWidth = 12;
inline constexpr int kFloatDecimals = 2;
inline constexpr int kIntegerWidth = 11;

// The fields of one of the seven tables the tool builds. Throws
// std::invalid_argument for any other name (a fault of the program).
const std::vector<dbf::FieldDef>& fieldsOf(const std::string& table);

// The seven tables the tool builds, in the order a full run creates them.
const std::vector<std::string>& builtTables();

// A new, empty table with its fields.
dbf::Table newTable(const std::string& table);

// The file of the table `nombre` ("PROFT") in `dir`: its name with ".DBF",
// found as io::findFile finds it (whatever its case), whether it exists or not.
std::filesystem::path tableFile(const std::filesystem::path& dir, std::string_view nombre);

// The index file the host keeps beside a table: its name with ".MDX", found
// as io::findFile finds it (whatever its case), whether it exists or not.
std::filesystem::path tableIndexFile(const std::filesystem::path& table);

}  // namespace zi::tables
