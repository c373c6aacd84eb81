// The dBase table engine: values as stored, row operations and locate, the
// exact bytes of the two levels we write, files from other writers, damaged
// files, and the safe write.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>

#include "io/atomic_file.h"
#include "support/archivos.h"
#include "support/proceso.h"
#include "support/tablas.h"
#include "tables/dbf.h"
#include "tables/working_tables.h"
#include "text/cp1252.h"

namespace zi::dbf {
namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// Helpers

std::string hex(std::string_view s) {
  // Writes two hex digits per byte, separated by blanks, with a line break every sixteen bytes. A
  // failed comparison of two images then shows the differing bytes by their offset in the file.
  static const char* d = "0123456789abcdef";
  std::string r;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (i) r += (i % 16 == 0) ? '\n' : ' ';
    r += d[static_cast<unsigned char>(s[i]) >> 4];
    r += d[static_cast<unsigned char>(s[i]) & 15];
  }
  return r;
}

std::string zeros(std::size_t n) { return std::string(n, '\0'); }
// Pads with NULs to n bytes, or cuts the text to n when it is longer.
std::string padNul(std::string s, std::size_t n) { s.resize(n, '\0'); return s; }
// Two bytes, low first; v must be below 65536.
std::string le16(unsigned v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
// Four bytes, low first, as the header's record count is stored.
std::string le32(std::uint32_t v) {
  std::string r;
  for (int i = 0; i < 4; ++i) r += static_cast<char>((v >> (8 * i)) & 0xFF);
  return r;
}
// The same big-endian builder as in the codecs test, for the level 7 binary fields below.
std::string be(std::uint64_t v, int n) {
  std::string r;
  for (int i = n - 1; i >= 0; --i) r += static_cast<char>((v >> (8 * i)) & 0xFF);
  return r;
}

// A dBase III-style file made by hand, independent of the engine. Records
// carry their own flag byte.
struct RawField {
  // Name, type letter, width and decimals of one descriptor. For a 'C' field the decimals byte
  // also serves as the high byte of the width.
  std::string name;
  char type;
  int width;
  int decimals = 0;
};

// Lays out the header, the descriptors, the terminator, the records as given and the end-of-file
// mark. Only the count of the records is taken from them, so each must already hold its flag byte
// and the declared widths.
std::string buildDbf3(const std::vector<RawField>& fields, const std::vector<std::string>& records,
                      unsigned char version = 0x03) {
  // The record length starts at 1 for each record's deletion flag byte.
  int rl = 1;
  // A 'C' field of width 44 with decimals 1 adds 44 + 256 = 300 bytes, the long text the reader
  // accepts below.
  for (const auto& f : fields) rl += f.type == 'C' ? f.width + 256 * f.decimals : f.width;  // long text
  // 32 header bytes, 32 per descriptor and the terminator. With two fields this gives 97, the
  // offset where the first record starts and where the tests below insert or replace bytes.
  const unsigned hl = 32 + 32 * static_cast<unsigned>(fields.size()) + 1;
  std::string h;
  h += static_cast<char>(version);
  h += "\x7C\x01\x02";  // 2024-01-02
  h += le32(static_cast<std::uint32_t>(records.size()));
  // The header length goes at bytes 8 and 9 and the record length at 10 and 11, both
  // little-endian.
  h += le16(hl) + le16(static_cast<unsigned>(rl));
  // Bytes 12 to 28 are zero and byte 29 gets 0x03, the same byte the engine writes there in
  // DBase3Layout.
  h += zeros(17) + '\x03' + zeros(2);
  for (const auto& f : fields) {
    // Each descriptor is 32 bytes: the name in 11 NUL-padded bytes, the type letter, four zero
    // bytes, the width, the decimals and 14 reserved zero bytes.
    h += padNul(f.name, 11);
    h += f.type;
    h += zeros(4);
    // The width takes one byte, so it wraps past 255; longer text fields go through the decimals
    // byte instead.
    h += static_cast<char>(f.width);
    h += static_cast<char>(f.decimals);
    h += zeros(14);
  }
  h += '\x0D';
  for (const auto& r : records) h += r;
  h += '\x1A';
  return h;
}

// The same for level 7 (68-byte header, 48-byte descriptors).
std::string buildDbf7(const std::vector<RawField>& fields, const std::vector<std::string>& records) {
  // The level 7 counterpart: every width counts as it is, with no long-text rule.
  int rl = 1;
  for (const auto& f : fields) rl += f.width;
  // 68 header bytes, 48 per descriptor and the terminator, for example 68 + 4 × 48 + 1 = 261 for
  // the four fields of the level 7 tests.
  const unsigned hl = 68 + 48 * static_cast<unsigned>(fields.size()) + 1;
  std::string h;
  h += '\x04';
  h += "\x7C\x01\x02";
  h += le32(static_cast<std::uint32_t>(records.size()));
  h += le16(hl) + le16(static_cast<unsigned>(rl));
  // Bytes 12 to 28 are zero and byte 29 gets 0x57. Two zeros follow, then a 32-byte NUL-padded
  // driver name at 32, then four zeros to reach 68.
  h += zeros(17) + '\x57' + zeros(2) + padNul("DBWINUS0", 32) + zeros(4);
  for (const auto& f : fields) {
    // A 48-byte descriptor: 32 bytes of name, the type, the width, the decimals and 13 zero bytes.
    h += padNul(f.name, 32);
    h += f.type;
    h += static_cast<char>(f.width);
    h += static_cast<char>(f.decimals);
    h += zeros(13);
  }
  h += '\x0D';
  for (const auto& r : records) h += r;
  h += '\x1A';
  return h;
}

// Runs a program, returns its standard output (and its standard error when
// `conError`); false when it failed.
bool run(const std::vector<std::string>& orden, std::string& out, bool conError = false) {
  // No shell runs in between. Any exit code other than 0 counts as failure, including the -1 of a
  // program that could not start.
  const test::Salida s = test::Ejecutar(orden, {}, conError);
  out = s.texto;
  return s.codigo == 0;
}

bool pythonHas(const char* module) {
  std::string out;
  // Python exits with an error when the module cannot be imported, so the answer tells whether the
  // tests that need it can run.
  return run({ZI_PYTHON, "-c", std::string("import ") + module}, out);
}

// Just enough JSON for what the reader script prints.
struct Json {
  // Only the members that match kind carry meaning. An object keeps its members in the order they
  // were read.
  enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
  bool boolean = false;
  double number = 0;
  std::string text;  // UTF-8
  std::vector<Json> items;
  std::vector<std::pair<std::string, Json>> members;

  // Looks at the members one by one and returns the first with that key. A missing key throws
  // rather than giving a default.
  const Json& operator[](const std::string& key) const {
    for (const auto& [k, v] : members)
      if (k == key) return v;
    throw std::runtime_error("no JSON member " + key);
  }
  // Goes through at(), so a missing item throws std::out_of_range.
  const Json& operator[](std::size_t i) const { return items.at(i); }
};

// A recursive descent over a view of text it does not own, so the text must outlive the parser; i_
// is the read position.
class JsonParser {
 public:
  explicit JsonParser(std::string_view s) : s_(s) {}
  // The whole text must be one value, with nothing but white space after it.
  Json parse() {
    Json v = value();
    space();
    if (i_ != s_.size()) throw std::runtime_error("trailing JSON");
    return v;
  }

 private:
  void space() {
    while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_]))) ++i_;
  }
  bool eat(std::string_view w) {
    // Advances past w only when w comes next, so a failed try leaves the position where it was.
    if (s_.substr(i_, w.size()) != w) return false;
    i_ += w.size();
    return true;
  }
  Json value() {
    space();
    Json v;
    if (i_ >= s_.size()) throw std::runtime_error("short JSON");
    // The first character is taken before any eat, so the branches below can still test it.
    char c = s_[i_];
    if (eat("null")) return v;
    if (eat("true") || eat("false")) {
      v.kind = Json::Bool;
      // After eating "true" or "false" the last two characters are "ue" or "se", so only true sets
      // boolean.
      v.boolean = s_[i_ - 1] == 'e' && s_[i_ - 2] == 'u';
      return v;
    }
    if (c == '"') {
      v.kind = Json::String;
      v.text = string();
      return v;
    }
    if (c == '[') {
      ++i_;
      v.kind = Json::Array;
      space();
      // An empty array ends here. Otherwise items are read until "]", and anything but "," between
      // them is an error.
      if (eat("]")) return v;
      for (;;) {
        v.items.push_back(value());
        space();
        if (eat("]")) return v;
        if (!eat(",")) throw std::runtime_error("bad JSON array");
      }
    }
    if (c == '{') {
      ++i_;
      v.kind = Json::Object;
      space();
      if (eat("}")) return v;
      for (;;) {
        space();
        // A key must be a quoted string; string() throws otherwise.
        std::string k = string();
        space();
        if (!eat(":")) throw std::runtime_error("bad JSON object");
        // Repeated keys are all kept, and lookup finds the first.
        v.members.emplace_back(k, value());
        space();
        if (eat("}")) return v;
        if (!eat(",")) throw std::runtime_error("bad JSON object");
      }
    }
    // Any other value is read as a number. The run of sign, digit, point and exponent characters
    // goes to std::stod, which throws when it cannot read a number at the start of the run.
    std::size_t start = i_;
    while (i_ < s_.size() && std::strchr("+-.0123456789eE", s_[i_])) ++i_;
    if (start == i_) throw std::runtime_error("bad JSON value");
    v.kind = Json::Number;
    v.number = std::stod(std::string(s_.substr(start, i_ - start)));
    return v;
  }
  std::string string() {
    if (!eat("\"")) throw std::runtime_error("JSON string expected");
    std::string r;
    // Bytes other than a backslash are copied as they are, so UTF-8 text in the input stays UTF-8.
    while (i_ < s_.size() && s_[i_] != '"') {
      char c = s_[i_++];
      if (c != '\\') {
        r += c;
        continue;
      }
      // at() throws when the text ends right after a backslash.
      char e = s_.at(i_++);
      switch (e) {
        case 'n': r += '\n'; break;
        case 't': r += '\t'; break;
        case 'r': r += '\r'; break;
        case 'b': r += '\b'; break;
        case 'f': r += '\f'; break;
        case 'u': {
          char32_t cp = static_cast<char32_t>(std::stoul(std::string(s_.substr(i_, 4)), nullptr, 16));
          i_ += 4;
          if (cp >= 0xD800 && cp < 0xDC00 && eat("\\u")) {
            char32_t lo = static_cast<char32_t>(std::stoul(std::string(s_.substr(i_, 4)), nullptr, 16));
            i_ += 4;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
          }
          text::appendUtf8(r, cp);
          break;
        }
        // An escaped quote, backslash or slash stands for itself.
        default: r += e;
      }
    }
    if (!eat("\"")) throw std::runtime_error("unterminated JSON string");
    return r;
  }
  std::string_view s_;
  std::size_t i_ = 0;
};

// The bytes of one field of one record in a serialized table.
std::string storedBytes(const Table& t, RecNo r, int field) {
  const std::string img = t.serialize();
  const std::size_t hl = static_cast<unsigned char>(img[8]) | (static_cast<unsigned char>(img[9]) << 8);
  const std::size_t rl = static_cast<unsigned char>(img[10]) | (static_cast<unsigned char>(img[11]) << 8);
  // Record r starts at hl + (r − 1) × rl, the +1 skips its deletion flag, and field offsets count
  // from there. In the sample table (header 129, records of 20) field NOM of record 2 starts at
  // 129 + 20 + 1 + 4 = 154.
  return img.substr(hl + (r - 1) * rl + 1 + t.fields()[field].offset, t.fields()[field].width);
}

// ---------------------------------------------------------------------------
// Creating tables

TEST(DbfCreate, LevelIsTheLowestThatHoldsEveryFieldName) {
  // Ten characters fit a dBase III descriptor's name, so the table stays at that level with
  // version byte 0x03.
  Table ten("T", {{"ABCDEFGHIJ", FieldType::Text, 3}});
  EXPECT_EQ(ten.level(), Level::DBase3);
  EXPECT_EQ(static_cast<unsigned char>(ten.serialize()[0]), 0x03);
  // A single eleven-character name moves the whole table to level 7, version byte 0x04.
  Table eleven("T", {{"A", FieldType::Text, 3}, {"ABCDEFGHIJK", FieldType::Logical, 1}});
  EXPECT_EQ(eleven.level(), Level::DBase7);
  EXPECT_EQ(static_cast<unsigned char>(eleven.serialize()[0]), 0x04);

  // Every built table follows the same rule, with no exception kept in a list.
  for (const auto& name : tables::builtTables()) {
    SCOPED_TRACE(name);
    bool longName = false;
    for (const auto& d : tables::fieldsOf(name)) longName |= d.name.size() > 10;
    EXPECT_EQ(tables::newTable(name).level(), longName ? Level::DBase7 : Level::DBase3);
  }
  // PROFT and AULAT pin one table at each level, so a change to their fields that changes their
  // level shows here.
  EXPECT_EQ(tables::newTable(tables::PROFT).level(), Level::DBase3);
  EXPECT_EQ(tables::newTable(tables::AULAT).level(), Level::DBase7);
}

TEST(DbfCreate, BadDefinitionsAreProgrammingErrors) {
  using D = std::vector<FieldDef>;
  // In order: no fields, an empty name, width 0, text of width 255, a repeated name, a logical of
  // width 2, a width of 4 that cannot hold three decimals, and a name of 32 characters.
  const D cases[] = {
      {},
      {{"", FieldType::Text, 3}},
      {{"A", FieldType::Text, 0}},
      {{"A", FieldType::Text, 255}},
      {{"A", FieldType::Text, 3}, {"A", FieldType::Integer, 5}},
      {{"A", FieldType::Logical, 2}},
      {{"A", FieldType::Float, 4, 3}},
      {{"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", FieldType::Text, 3}},  // 32 characters
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    // Each one throws as the table is built, before any row exists.
    EXPECT_THROW(Table("T", cases[i]), std::invalid_argument);
  }
}

// ---------------------------------------------------------------------------
// Values

TEST(DbfValues, WhatIsStoredAndWhatReadsBack) {
  using Set = std::function<void(Table&, RecNo)>;
  // One value: a description, the field definition, how the value is set, the bytes expected in
  // the record and the text read back.
  struct Case {
    const char* what;
    FieldDef def;
    Set set;
    std::string stored;
    std::string text;
  };
  // Each helper turns a value into a setter for field 0 of the row it is given.
  auto text = [](std::string v) { return Set([v](Table& t, RecNo r) { t.setText(r, 0, v); }); };
  auto flt = [](double v) { return Set([v](Table& t, RecNo r) { t.setFloat(r, 0, v); }); };
  auto integer = [](long long v) { return Set([v](Table& t, RecNo r) { t.setInteger(r, 0, v); }); };
  auto logical = [](bool v) { return Set([v](Table& t, RecNo r) { t.setLogical(r, 0, v); }); };
  // A setter that does nothing, for a row left as append made it.
  auto nothing = Set([](Table&, RecNo) {});
  // A text of 5, a number of 12 with 2 decimals, an integer of 11 and a logical of 1.
  const FieldDef c5{"F", FieldType::Text, 5}, n12{"F", FieldType::Float, 12, 2}, n11{"F", FieldType::Integer, 11},
      l1{"F", FieldType::Logical, 1};
  // Text is stored left-aligned and padded with blanks, numbers right-aligned. Reading drops
  // trailing blanks and needless zeros, so "        4.00" reads as "4". A float set into an
  // integer field rounds 2.5 to 3, and text set into a number is parsed first. "y" set into a
  // logical is stored as T, and "-99999999.99" fills all twelve bytes.
  const Case cases[] = {
      {"text left-aligned", c5, text("ab"), "ab   ", "ab"},
      {"text cut to width", c5, text("abcdefg"), "abcde", "abcde"},
      {"leading blanks kept", c5, text("  ab "), "  ab ", "  ab"},
      {"Windows-1252 bytes as they are", c5, text("F\xEDsica"), "F\xEDsic", "F\xEDsic"},
      {"empty text leaves it blank",
       c5, [](Table& t, RecNo r) { t.setText(r, 0, "xyz"); t.setText(r, 0, ""); }, "     ", ""},
      {"never set", c5, nothing, "     ", ""},
      {"a view of nothing leaves it blank",
       c5, [](Table& t, RecNo r) { t.setText(r, 0, "xyz"); t.setText(r, 0, std::string_view{}); }, "     ", ""},
      {"integer into a float field", n12, integer(4), "        4.00", "4"},
      {"float", n12, flt(2.5), "        2.50", "2.5"},
      {"negative", n12, flt(-1), "       -1.00", "-1"},
      {"rounds half away from zero as written", n12, flt(2.675), "        2.68", "2.68"},
      {"negative half rounds away", n12, flt(-0.125), "       -0.13", "-0.13"},
      {"no negative zero", n12, flt(-0.001), "        0.00", "0"},
      {"carry through nines", n12, flt(99.999), "      100.00", "100"},
      {"widest that fits", n12, flt(-99999999.99), "-99999999.99", "-99999999.99"},
      {"number as text", n12, text(" 3.5 "), "        3.50", "3.5"},
      {"blank number", n12, text(""), "            ", ""},
      {"integer", n11, integer(-2147483648LL), "-2147483648", "-2147483648"},
      {"eleven digits", n11, integer(12345678901LL), "12345678901", "12345678901"},
      {"float into an integer field", n11, flt(2.5), "          3", "3"},
      {"true", l1, logical(true), "T", "T"},
      {"false", l1, logical(false), "F", "F"},
      {"logical as text", l1, text("y"), "T", "T"},
      {"logical never set", l1, nothing, " ", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Table t("T", {c.def});
    t.append();
    // The case writes the second of two rows, so the check on the first can catch a write at the
    // wrong place.
    RecNo r = t.append();
    c.set(t, r);
    EXPECT_EQ(storedBytes(t, r, 0), c.stored);
    EXPECT_EQ(t.getText(r, 0), c.text);
    // readText must replace what the buffer held, not add to it.
    std::string buffer = "left over";
    EXPECT_EQ(t.readText(r, 0, buffer), c.text);
    // Only text fields lend a view of their stored bytes; any other type throws.
    if (c.def.type == FieldType::Text) EXPECT_EQ(t.textView(r, 0), c.text);
    else EXPECT_THROW(t.textView(r, 0), DbfError);
    EXPECT_EQ(storedBytes(t, 1, 0), std::string(c.def.width, ' ')) << "the other row was touched";
  }
}

TEST(DbfValues, NumberThatDoesNotFitIsAnErrorAndLeavesTheOldValue) {
  struct Case {
    const char* what;
    FieldDef def;
    std::function<void(Table&)> set;
  };
  // N(5,2) holds at most "99.99". 99.996 rounds to "100.00" and -10 becomes "-10.00", six
  // characters each.
  const FieldDef n11{"MAXALUM", FieldType::Integer, 11}, n12{"HORAS", FieldType::Float, 12, 2},
      n5{"NOTA", FieldType::Float, 5, 2};
  // Each case must fail: a value too wide for its field, a value that is not a finite number, or
  // text that is no number.
  const Case cases[] = {
      {"twelve digits in N(11)", n11, [](Table& t) { t.setInteger(1, 0, 123456789012LL); }},
      {"long long minimum", n11, [](Table& t) { t.setInteger(1, 0, std::numeric_limits<long long>::min()); }},
      {"float too big", n12, [](Table& t) { t.setFloat(1, 0, 1e9); }},
      {"rounding makes it too big", n5, [](Table& t) { t.setFloat(1, 0, 99.996); }},
      {"negative too wide", n5, [](Table& t) { t.setInteger(1, 0, -10); }},
      {"huge", n12, [](Table& t) { t.setFloat(1, 0, 1e300); }},
      {"not a number", n12, [](Table& t) { t.setFloat(1, 0, std::nan("")); }},
      {"infinity", n12, [](Table& t) { t.setFloat(1, 0, -HUGE_VAL); }},
      {"text that is no number", n12, [](Table& t) { t.setText(1, 0, "2,5"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Table t("ASIGT", {c.def});
    t.append();
    // Row 1 holds 7 first, so the check at the end can see that a failed set keeps it.
    t.setInteger(1, 0, 7);
    const std::string before = t.serialize();
    try {
      // An error other than DbfError leaves the loop and fails the test.
      c.set(t);
      ADD_FAILURE() << "no error";
    } catch (const DbfError& e) {
      // The message names the table, the field and the row, and the checks find each by substring.
      EXPECT_NE(std::string(e.what()).find("ASIGT"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.def.name), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("fila 1"), std::string::npos) << e.what();
    }
    // The whole table's bytes are the same as before the failed set.
    EXPECT_EQ(t.serialize(), before);
  }
}

TEST(DbfValues, WrongSetterForTheFieldTypeIsAnError) {
  Table t("T", {{"C", FieldType::Text, 3}, {"N", FieldType::Integer, 3}, {"L", FieldType::Logical, 1}});
  t.append();
  // Each setter fits only the field types that can hold its value. Text that is no logical letter
  // is refused too, while "y" was taken above.
  EXPECT_THROW(t.setFloat(1, "C", 1), DbfError);
  EXPECT_THROW(t.setInteger(1, "L", 1), DbfError);
  EXPECT_THROW(t.setLogical(1, "N", true), DbfError);
  EXPECT_THROW(t.setText(1, "L", "maybe"), DbfError);
  // An unknown field name is a DbfError. A row number outside 1 to recordCount, row 0 included, is
  // std::out_of_range.
  EXPECT_THROW(t.getText(1, "NOPE"), DbfError);
  EXPECT_THROW(t.getText(2, "C"), std::out_of_range);
  EXPECT_THROW(t.getText(0, "C"), std::out_of_range);
}

// Stored text in numeric and logical fields, as other programs leave it.
TEST(DbfValues, ReadsNumbersAndLogicalsAsOthersWriteThem) {
  struct Num {
    std::string stored;
    std::string text;
    double f;
    long long i;
  };
  // Blank, padded, signed, left-aligned and exponent forms all read as numbers. "********" and
  // "2,5" come back as text unchanged, and as 0 when read as a number.
  const Num nums[] = {
      {"        ", "", 0, 0},          {"    3.00", "3", 3, 3},
      {"   007.5", "7.5", 7.5, 7},     {"   -0.00", "0", 0, 0},
      {"      +3", "3", 3, 3},         {"      .5", "0.5", 0.5, 0},
      {"   -2.75", "-2.75", -2.75, -2}, {"3       ", "3", 3, 3},
      {"  1.5e2 ", "150", 150, 150},   {"********", "********", 0, 0},
      {"   2,5  ", "2,5", 0, 0},       {"99999999", "99999999", 99999999, 99999999},
  };
  std::vector<std::string> records;
  // A flag byte, the eight number characters and a placeholder for the logical: ten bytes, as the
  // header below declares.
  for (const auto& n : nums) records.push_back(" " + n.stored + " ");
  // One byte for each of the first ten rows, the tenth of them a blank; rows eleven and twelve get
  // a blank as well.
  const char logicals[] = "TtYyFfNn? ";
  for (std::size_t i = 0; i < records.size(); ++i) records[i].back() = i < 10 ? logicals[i] : ' ';
  // Built by hand with a number field of 8 with 2 decimals and a logical, so the engine reads
  // bytes it did not write.
  Table t = Table::readBytes(buildDbf3({{"NUM", 'N', 8, 2}, {"OK", 'L', 1}}, records), "X.DBF");
  for (std::size_t i = 0; i < std::size(nums); ++i) {
    SCOPED_TRACE("\"" + nums[i].stored + "\"");
    const RecNo r = static_cast<RecNo>(i + 1);
    EXPECT_EQ(t.getText(r, "NUM"), nums[i].text);
    EXPECT_DOUBLE_EQ(t.getFloat(r, "NUM"), nums[i].f);
    EXPECT_EQ(t.getInteger(r, "NUM"), nums[i].i);
    const char l = records[i].back();
    // T, t, Y and y read as true and as text "T". F, f, N and n read as false and "F". '?' and a
    // blank read as false and "".
    const bool yes = std::strchr("TtYy", l) != nullptr;
    EXPECT_EQ(t.getLogical(r, "OK"), yes) << l;
    EXPECT_EQ(t.getText(r, "OK"), yes ? "T" : std::strchr("FfNn", l) ? "F" : "") << l;
  }
}

// ---------------------------------------------------------------------------
// Row operations and locate

// COD C(4), NOM C(10), N N(5,0):
//   1 A1 Ana 1 / 2 B2 Luis 2 / 3 A1 Ana 3 / 4 c3 Eva 4
Table sample() {
  // The record length is 1 + 4 + 10 + 5 = 20 and the header 32 + 3 × 32 + 1 = 129, which the byte
  // checks below rely on.
  Table t("MUESTRA", {{"COD", FieldType::Text, 4}, {"NOM", FieldType::Text, 10}, {"N", FieldType::Integer, 5}});
  const char* rows[][2] = {{"A1", "Ana"}, {"B2", "Luis"}, {"A1", "Ana"}, {"c3", "Eva"}};
  for (auto& row : rows) {
    RecNo r = t.append();
    t.setText(r, "COD", row[0]);
    t.setText(r, "NOM", row[1]);
    // Field N holds each row's own number, 1 to 4.
    t.setInteger(r, "N", r);
  }
  return t;
}

// What locate must answer, found the slow way.
std::optional<RecNo> scan(const Table& t, const std::string& key, const std::vector<std::string_view>& values) {
  std::vector<int> fields;
  std::stringstream ss(key);
  for (std::string name; std::getline(ss, name, ';');) fields.push_back(t.requireField(name));
  return test::PrimeraFila(t, fields, values);
}

TEST(DbfLocate, FindsTheFirstLiveExactMatchAndFollowsEveryChange) {
  using Act = std::function<void(Table&)>;
  struct Case {
    const char* what;
    Act act;
    std::string key;
    std::vector<std::string_view> values;
    std::optional<RecNo> expected;
  };
  const Act none = [](Table&) {};
  // Matching is exact and case-sensitive on the text as read, so "3" finds the numeric field and
  // its stored "    3" does not. Deleted rows are skipped, edits move rows into and out of a key,
  // and pack renumbers. A copy comes last in file order. A value cut to the field's width on
  // storing matches the cut text, never the longer one.
  const Case cases[] = {
      {"first in file order", none, "COD", {"A1"}, 1},
      {"case counts", none, "COD", {"a1"}, std::nullopt},
      {"no partial match", none, "COD", {"A"}, std::nullopt},
      {"trailing blank in the value", none, "COD", {"A1 "}, std::nullopt},
      {"lower-case stored value", none, "COD", {"c3"}, 4},
      {"two fields", none, "COD;NOM", {"B2", "Luis"}, 2},
      {"two fields, other order", none, "NOM;COD", {"Ana", "A1"}, 1},
      {"two fields, one wrong", none, "COD;NOM", {"B2", "Ana"}, std::nullopt},
      {"numeric field by its text", none, "N", {"3"}, 3},
      {"numeric field, stored form", none, "N", {"    3"}, std::nullopt},
      {"deleted row disappears", [](Table& t) { t.remove(1); }, "COD", {"A1"}, 3},
      {"all matches deleted", [](Table& t) { t.remove(1); t.remove(3); }, "COD;NOM", {"A1", "Ana"}, std::nullopt},
      {"edit moves a row out", [](Table& t) { t.setText(1, "COD", "Z9"); }, "COD", {"A1"}, 3},
      {"edit moves a row in", [](Table& t) { t.setText(1, "COD", "Z9"); }, "COD", {"Z9"}, 1},
      {"edit of the second field", [](Table& t) { t.setText(1, "NOM", "Eva"); }, "COD;NOM", {"A1", "Ana"}, 3},
      {"edit to an earlier match", [](Table& t) { t.setText(2, "COD", "c3"); }, "COD", {"c3"}, 2},
      {"numeric edit", [](Table& t) { t.setFloat(4, "N", 3); }, "N", {"3"}, 3},
      {"numeric edit, first wins", [](Table& t) { t.setInteger(2, "N", 3); }, "N", {"3"}, 2},
      {"pack renumbers", [](Table& t) { t.remove(1); t.pack(); }, "COD", {"A1"}, 2},
      {"pack then edit", [](Table& t) { t.remove(2); t.pack(); t.setText(3, "COD", "B2"); }, "COD", {"B2"}, 3},
      {"appended row is blank", [](Table& t) { t.append(); }, "COD;NOM", {"", ""}, 5},
      {"appended row then set", [](Table& t) { RecNo r = t.append(); t.setText(r, "NOM", "Luis"); t.remove(2); },
       "NOM", {"Luis"}, 5},
      {"copied row comes after its original", [](Table& t) { t.appendCopy(2); }, "COD;NOM", {"B2", "Luis"}, 2},
      {"copied row found once the original goes", [](Table& t) { t.appendCopy(2); t.remove(2); }, "COD;NOM",
       {"B2", "Luis"}, 5},
      {"copy of a deleted row is live", [](Table& t) { t.remove(2); t.appendCopy(2); }, "NOM", {"Luis"}, 5},
      {"copy edited apart from its original", [](Table& t) { t.setText(t.appendCopy(1), "COD", "Z9"); }, "COD;NOM",
       {"Z9", "Ana"}, 5},
      {"value cut to width matches", [](Table& t) { t.setText(2, "NOM", "Maximiliano"); }, "NOM", {"Maximilian"}, 2},
      {"value longer than the field never matches", [](Table& t) { t.setText(2, "NOM", "Maximiliano"); }, "NOM",
       {"Maximiliano"}, std::nullopt},
      {"empty text matches a blank field", [](Table& t) { t.setText(4, "NOM", ""); }, "NOM", {""}, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Searching before the change makes the index exist, so the change must update it rather than
    // have it built afresh.
    Table t = sample();
    (void)t.locate(c.key, c.values);  // the index exists before the change
    (void)t.locate("NOM", "x");
    c.act(t);
    EXPECT_EQ(t.locate(c.key, c.values), c.expected);
    // Checks the case itself against the slow answer, so a wrong expectation is told apart from a
    // wrong locate.
    EXPECT_EQ(scan(t, c.key, c.values), c.expected) << "the case itself is wrong";
    const Table fresh(t);  // a copy builds its index from scratch
    EXPECT_EQ(fresh.locate(c.key, c.values), c.expected);
  }
}

TEST(DbfLocate, MisuseIsReported) {
  Table t = sample();
  // One value for two fields, or two values for one field, is std::invalid_argument.
  EXPECT_THROW(t.locate("COD;NOM", {"A1"}), std::invalid_argument);
  // The explicit vector picks the overload that takes several values.
  EXPECT_THROW(t.locate("COD", std::vector<std::string_view>{"A1", "Ana"}), std::invalid_argument);
  try {
    // An unknown field in the key is a DbfError that names the table and the field.
    t.locate("COD;NOMBRE", {"A1", "Ana"});
    ADD_FAILURE() << "no error";
  } catch (const DbfError& e) {
    EXPECT_NE(std::string(e.what()).find("MUESTRA"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("NOMBRE"), std::string::npos) << e.what();
  }
}

// Random edits against the slow answer: any index left stale shows up here.
TEST(DbfLocate, AgreesWithAFullScanThroughRandomEdits) {
  // A fixed seed, so a failing step repeats with the same edits.
  std::mt19937 rng(20240901);
  Table t("R", {{"A", FieldType::Text, 2}, {"B", FieldType::Text, 1}, {"N", FieldType::Integer, 3}});
  const std::vector<std::string> vals = {"", "x", "y", "xy", "xyz"};
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  for (int step = 0; step < 3000; ++step) {
    const RecNo n = t.recordCount();
    // An empty table can only append, so pick(0) is never asked for; any other branch would take a
    // row number modulo 0.
    switch (pick(n == 0 ? 1 : 9)) {
      // Case 0 and the default (8) both append, so rows grow on two draws in nine.
      case 0: t.append(); break;
      // A value longer than two characters is cut to A's width when stored.
      case 1: t.setText(static_cast<RecNo>(pick(n) + 1), "A", vals[pick(vals.size())]); break;
      case 2: t.setText(static_cast<RecNo>(pick(n) + 1), "B", vals[pick(3)]); break;
      case 3: t.setInteger(static_cast<RecNo>(pick(n) + 1), "N", static_cast<long long>(pick(3))); break;
      case 4: t.remove(static_cast<RecNo>(pick(n) + 1)); break;
      // Packs on one draw in twenty of this branch, so the table is renumbered only now and then.
      case 5: if (pick(20) == 0) t.pack(); break;
      // Assigning a copy back checks that assignment brings a usable index along.
      case 6: { Table copy(t); t = copy; break; }
      case 7: t.appendCopy(static_cast<RecNo>(pick(n) + 1)); break;
      default: t.append(); break;
    }
    const std::string keys[] = {"A", "B;A", "A;N", "N"};
    const std::string& key = keys[pick(4)];
    std::vector<std::string_view> values;
    std::vector<std::string> store;
    // One value for each field of the key. Half are drawn from the texts and half are "0" to "2",
    // so the numeric N sometimes matches.
    for (char c : key) if (c == ';') store.emplace_back();
    store.emplace_back();
    for (auto& s : store) s = pick(2) ? vals[pick(vals.size())] : std::to_string(pick(3));
    for (auto& s : store) values.push_back(s);
    ASSERT_EQ(t.locate(key, values), scan(t, key, values)) << "step " << step << " key " << key;
  }
}

// Hundreds of rows under one key (a teacher's assignments, a blank field):
// taking them out and putting them back in any order keeps the first.
TEST(DbfLocate, ManyRowsUnderOneKey) {
  Table t("R", {{"A", FieldType::Text, 2}, {"B", FieldType::Text, 2}});
  // Three hundred rows sit under "x", so locate must answer row 1.
  for (int i = 0; i < 300; ++i) t.setText(t.append(), "A", "x");
  ASSERT_EQ(t.locate("A", "x"), RecNo{1});
  std::mt19937 rng(7);
  std::vector<RecNo> orden(300);
  for (RecNo i = 0; i < 300; ++i) orden[i] = i + 1;
  // Rows leave "x" in a shuffled order, so the first "x" row changes from the middle of the key's
  // rows.
  std::shuffle(orden.begin(), orden.end(), rng);
  for (std::size_t k = 0; k < orden.size(); ++k) {
    t.setText(orden[k], "A", "y");  // out of "x", into "y"
    ASSERT_EQ(t.locate("A", "x"), scan(t, "A", {"x"})) << k;
    ASSERT_EQ(t.locate("A", "y"), scan(t, "A", {"y"})) << k;
  }
  // Every second row of that order goes back to "x", again into the middle of its rows.
  for (std::size_t k = 0; k < orden.size(); k += 2) t.setText(orden[k], "A", "x");
  EXPECT_EQ(t.locate("A", "x"), scan(t, "A", {"x"}));
  EXPECT_EQ(t.locate("A", "y"), scan(t, "A", {"y"}));
}

// A large table where one key holds most rows and the others are rare and
// scattered, edited and deleted in random order: a row that goes into or out
// of the middle of its key's rows, near or far from the others, keeps every
// key's first row right.
TEST(DbfLocate, CommonAndRareKeysThroughRandomEditsInALargeTable) {
  std::mt19937 rng(1312);
  Table t("R", {{"A", FieldType::Text, 3}, {"B", FieldType::Text, 1}});
  const std::vector<std::string> vals = {"", "x", "y", "z", "xy", "w", "v"};
  // Mostly "", then "x", the rest seldom.
  auto pickValue = [&] {
    const unsigned k = rng() % 100;
    // k below 70 gives "", and 70 to 89 gives "x". From 90 to 99, k % 5 picks one of the last five
    // values, each about one draw in fifty.
    return vals[k < 70 ? 0 : k < 90 ? 1 : 2 + k % 5];
  };
  for (int i = 0; i < 4000; ++i) {
    const RecNo r = t.append();
    t.setText(r, "A", pickValue());
    t.setText(r, "B", vals[rng() % 3]);
  }
  auto check = [&](int step) {
    for (const auto& v : vals) {
      ASSERT_EQ(t.locate("A", v), scan(t, "A", {v})) << "step " << step << " value \"" << v << "\"";
      ASSERT_EQ(t.locate("A;B", {v, "x"}), scan(t, "A;B", {v, "x"})) << "step " << step;
    }
  };
  check(-1);
  for (int step = 0; step < 6000; ++step) {
    // recordCount never falls, since rows are only appended and deleted, never packed, so the row
    // number always exists.
    const RecNo r = static_cast<RecNo>(rng() % t.recordCount() + 1);
    switch (rng() % 10) {
      // One draw in eighty deletes a row.
      case 0: if (rng() % 8 == 0) t.remove(r); break;  // few: the index is kept, not dropped
      // A copy of a row gets a new A, so it lands at the end under any key.
      case 1: t.setText(t.appendCopy(r), "A", pickValue()); break;
      case 2: t.setText(r, "B", vals[rng() % 3]); break;
      default: t.setText(r, "A", pickValue()); break;
    }
    // Every value is checked every hundred steps, and once more at the end.
    if (step % 100 == 0) check(step);
  }
  check(6000);
}

// A key that extends one already searched by ("A;B" after "A", where each
// A has few rows) may be answered through the shorter key's index, and gets
// its own once an A holds many rows: either way edits of B, new rows and
// deletions keep it right.
TEST(DbfLocate, LongerKeyAfterAShorterOne) {
  std::mt19937 rng(4711);
  Table t("R", {{"A", FieldType::Text, 4}, {"B", FieldType::Text, 1}});
  const std::string bs[] = {"", "x", "y"};
  for (int i = 0; i < 600; ++i) {
    const RecNo r = t.append();
    // A holds a0 to a499 and then a0 to a99 again, so a7 is at rows 8 and 508 and locate answers
    // 8.
    t.setText(r, "A", "a" + std::to_string(i % 500));
    t.setText(r, "B", bs[rng() % 3]);
  }
  // Searching A first gives the longer key A;B a shorter one to be answered through.
  ASSERT_EQ(t.locate("A", "a7"), RecNo{8});
  for (int step = 0; step < 3000; ++step) {
    const RecNo r = static_cast<RecNo>(rng() % t.recordCount() + 1);
    switch (rng() % 8) {
      case 0: if (rng() % 4 == 0) t.remove(r); break;
      case 1: t.appendCopy(r); break;
      case 2: t.setText(r, "A", "a" + std::to_string(rng() % 500)); break;
      // After half the steps, one draw in eight puts a row under a0, until it holds many.
      case 3: if (step > 1500) t.setText(r, "A", "a0"); break;  // a0 comes to hold many rows
      default: t.setText(r, "B", bs[rng() % 3]); break;
    }
    const RecNo q = static_cast<RecNo>(rng() % t.recordCount() + 1);
    // A third of the queries ask for a0, and the rest use the A of a random row. One b in four is
    // "z", which B never holds, so those queries must find nothing.
    const std::string a = step % 3 == 0 ? "a0" : t.getText(q, "A"), b = rng() % 4 ? bs[rng() % 3] : "z";
    ASSERT_EQ(t.locate("A;B", {a, b}), scan(t, "A;B", {a, b})) << "step " << step << " " << a << ";" << b;
  }
  // The shorter key is checked once more after all the edits.
  EXPECT_EQ(t.locate("A", "a0"), scan(t, "A", {"a0"}));
}

TEST(DbfRows, RecordNumbersStayUntilPack) {
  Table t = sample();
  t.remove(2);
  t.remove(2);  // twice is once
  // recordCount still counts the deleted row; liveCount does not.
  EXPECT_EQ(t.recordCount(), 4u);
  EXPECT_EQ(t.liveCount(), 3u);
  EXPECT_TRUE(t.isDeleted(2));
  EXPECT_EQ(t.getText(3, "N"), "3");
  EXPECT_EQ(t.getText(2, "NOM"), "Luis");  // a deleted row keeps its values
  t.setUpdateDate(2024, 1, 2);
  const std::string img = t.serialize();
  // Byte 4 is the low byte of the record count: four records, the deleted one included.
  EXPECT_EQ(img[4], '\x04');
  EXPECT_EQ(img[129 + 20], '*');  // flag of the second record (header 129, record 20)
  RecNo r = t.append();
  // The new row takes the next number; a deleted row's number is not reused.
  EXPECT_EQ(r, 5u);
  t.pack();
  ASSERT_EQ(t.recordCount(), 4u);
  EXPECT_EQ(t.liveCount(), 4u);
  // After pack, rows 1, 3, 4 and 5 become 1 to 4. The new row 4 is the blank appended one, and row
  // 2 holds the old row 3 with N = 3.
  const char* cods[] = {"A1", "A1", "c3", ""};
  for (RecNo i = 1; i <= 4; ++i) {
    EXPECT_FALSE(t.isDeleted(i));
    EXPECT_EQ(t.getText(i, "COD"), cods[i - 1]) << i;
  }
  EXPECT_EQ(t.getText(2, "N"), "3");
  const std::string packed = t.serialize();
  // The header, four records of 20 bytes and the end-of-file mark.
  EXPECT_EQ(packed.size(), 129u + 4 * 20 + 1);
  EXPECT_EQ(packed.find('*', 129), std::string::npos);
}

// ---------------------------------------------------------------------------
// Exact bytes

TEST(DbfBytes, DBase3Layout) {
  Table t("T", {{"COD", FieldType::Text, 3}, {"HORAS", FieldType::Float, 6, 2}, {"ES", FieldType::Logical, 1}});
  // A fixed date makes the header's date bytes known.
  t.setUpdateDate(2024, 3, 5);
  RecNo r = t.append();
  t.setText(r, "COD", "ab");
  t.setFloat(r, "HORAS", 3.5);
  t.setLogical(r, "ES", true);
  r = t.append();
  // The second row is appended blank and deleted, so the image shows a '*' flag followed by
  // blanks.
  t.remove(r);
  std::string e;
  e += "\x03\x7C\x03\x05";        // version, 2024-03-05
  e += le32(2);                  // records
  e += le16(32 + 3 * 32 + 1);    // header length
  // The flag, COD(3), HORAS(6) and ES(1).
  e += le16(1 + 3 + 6 + 1);      // record length
  e += zeros(17) + '\x03' + zeros(2);  // language driver at byte 29
  e += padNul("COD", 11) + 'C' + zeros(4) + '\x03' + '\x00' + zeros(14);
  e += padNul("HORAS", 11) + 'N' + zeros(4) + '\x06' + '\x02' + zeros(14);
  e += padNul("ES", 11) + 'L' + zeros(4) + '\x01' + '\x00' + zeros(14);
  e += '\x0D';
  // A blank flag, "ab" padded to 3, 3.5 right-aligned with two decimals in 6, and T.
  e += " ab   3.50T";
  e += "*          ";
  e += '\x1A';
  // Compared as hex so a difference shows by its byte offset.
  EXPECT_EQ(hex(t.serialize()), hex(e));
}

// Files are written from the pieces serializeTo hands over: a large table
// comes in several, and together they are the whole image.
TEST(DbfBytes, PiecesMakeTheWholeImage) {
  // An empty table, one row, and enough rows that the records come in several pieces.
  for (int filas : {0, 1, 1500}) {
    SCOPED_TRACE(std::to_string(filas) + " rows");
    Table t = tables::newTable(tables::ASIGT);
    t.setUpdateDate(2024, 1, 2);
    for (int i = 0; i < filas; ++i) t.setText(t.append(), "CASIG", "X" + std::to_string(i));
    // A deleted row in the middle, so its flag has to travel in a piece too.
    if (filas > 10) t.remove(7);
    std::vector<std::string> piezas;
    // Each piece is copied into a string as soon as it is handed over.
    t.serializeTo([&](std::string_view p) { piezas.emplace_back(p); });
    std::string todo;
    for (const auto& p : piezas) todo += p;
    EXPECT_EQ(todo, t.serialize());
    // Even an empty table ends with the end-of-file mark.
    EXPECT_EQ(todo.back(), '\x1A');
    if (filas == 1500) {
      EXPECT_GT(piezas.size(), 3u);  // 204 kB of records
    }
  }
}

TEST(DbfBytes, Level7Layout) {
  // IMPORTE_TOTAL has thirteen characters, which makes this a level 7 table.
  Table t("T", {{"ID", FieldType::Text, 3}, {"IMPORTE_TOTAL", FieldType::Float, 6, 2}, {"ACTIVO", FieldType::Logical, 1}});
  t.setUpdateDate(2024, 3, 5);
  RecNo r = t.append();
  t.setText(r, "ID", "ab");
  t.setFloat(r, "IMPORTE_TOTAL", 3.5);
  t.setLogical(r, "ACTIVO", true);
  std::string e;
  e += "\x04\x7C\x03\x05";
  e += le32(1);
  // 68 + 3 × 48 + 1 = 213.
  e += le16(68 + 3 * 48 + 1);
  e += le16(1 + 3 + 6 + 1);
  e += zeros(16);                        // 12-27
  e += '\x00';                           // 28: no production index
  e += '\x00';                           // 29: language driver
  e += zeros(2);                         // 30-31
  e += "DBWINUS0" + zeros(24);           // 32-63
  e += zeros(4);                         // 64-67
  // Each descriptor takes 48 bytes: 32 of name, the type, the width, the decimals and 13 zeros.
  auto desc = [&](const char* name, char type, int w, int d) {
    e += padNul(name, 32);
    e += type;
    e += static_cast<char>(w);
    e += static_cast<char>(d);
    e += zeros(13);  // reserved, index flag, next autoincrement value, reserved
  };
  desc("ID", 'C', 3, 0);
  desc("IMPORTE_TOTAL", 'N', 6, 2);
  desc("ACTIVO", 'L', 1, 0);
  e += '\x0D';
  e += " ab   3.50T";
  e += '\x1A';
  EXPECT_EQ(hex(t.serialize()), hex(e));
}

TEST(DbfBytes, TheThreeLevel7TablesReadBackWithTheirFields) {
  for (const char* name : {tables::ASIGNOMT, tables::AULAT, tables::DIASHORAST}) {
    SCOPED_TRACE(name);
    Table t = tables::newTable(name);
    RecNo r = t.append();
    const auto& defs = tables::fieldsOf(name);
    for (std::size_t i = 0; i < defs.size(); ++i) {
      // The text holds a Windows-1252 byte, and the number is negative, so the sign must survive
      // too.
      if (defs[i].type == FieldType::Text) t.setText(r, static_cast<int>(i), "\xC1rbol");
      if (defs[i].type == FieldType::Integer) t.setInteger(r, static_cast<int>(i), -12);
      if (defs[i].type == FieldType::Logical) t.setLogical(r, static_cast<int>(i), true);
    }
    const std::string img = t.serialize();
    EXPECT_EQ(static_cast<unsigned char>(img[0]), 0x04);
    const Table back = Table::readBytes(img, name);
    EXPECT_EQ(back.level(), Level::DBase7);
    ASSERT_EQ(back.fields().size(), defs.size());
    for (std::size_t i = 0; i < defs.size(); ++i) {
      const Field& f = back.fields()[i];
      SCOPED_TRACE(f.name);
      EXPECT_EQ(f.name, defs[i].name);
      // Float and Integer are both written as 'N' and told apart by their decimals.
      EXPECT_EQ(f.type, defs[i].type == FieldType::Text ? 'C' : defs[i].type == FieldType::Logical ? 'L' : 'N');
      EXPECT_EQ(f.width, defs[i].width);
      EXPECT_EQ(f.decimals, defs[i].type == FieldType::Float ? defs[i].decimals : 0);
      EXPECT_EQ(back.getText(1, static_cast<int>(i)), t.getText(1, static_cast<int>(i)));
    }
    // The version byte was checked above; from byte 4 on, the image must come back identical.
    EXPECT_EQ(back.serialize().substr(4), img.substr(4));  // all but the date
  }
}

// ---------------------------------------------------------------------------
// An independent reader: dbfread

TEST(DbfInterop, DBase3TablesAsDbfreadSeesThem) {
#ifdef _WIN32
  GTEST_SKIP() << "the Python reader dbfread runs on Linux only";
#endif
  // Skips rather than fails when Python lacks the reader.
  if (!pythonHas("dbfread")) GTEST_SKIP() << ZI_PYTHON << " has no dbfread (Debian package python3-dbfread)";
  test::DirTemporal dir;
  // Three texts with Windows-1252 bytes, the last with leading blanks that must survive.
  const char* texts[] = {"F\xEDsica y Qu\xEDmica", "\xD1" "and\xFA \x80uro", "  sangr\xEDo"};
  for (const char* name : {tables::PROFT, tables::CURSOST, tables::GRUPOST, tables::ASIGT}) {
    SCOPED_TRACE(name);
    const auto& defs = tables::fieldsOf(name);
    Table t = tables::newTable(name);
    for (int row = 0; row < 3; ++row) {
      RecNo r = t.append();
      for (std::size_t i = 0; i < defs.size(); ++i) {
        const int f = static_cast<int>(i);
        switch (defs[i].type) {
          case FieldType::Text: t.setText(r, f, std::string(texts[row]) + " " + defs[i].name); break;
          // 2.25, 3.25 and -1.5 are exact in binary, and they are compared exactly below.
          case FieldType::Float: t.setFloat(r, f, row == 2 ? -1.5 : 2.25 + row); break;
          // -7, 993 and 1993.
          case FieldType::Integer: t.setInteger(r, f, row * 1000 - 7); break;
          case FieldType::Logical: t.setLogical(r, f, row == 0); break;
        }
      }
    }
    // Row 2 is deleted and packed away, so the file holds rows 0 and 2 of the loop.
    t.remove(2);
    t.pack();
    const fs::path file = dir.path() / (std::string(name) + ".DBF");
    t.writeFile(file);

    std::string out;
    // The script prints JSON on standard output; standard error is dropped.
    ASSERT_TRUE(run({ZI_PYTHON, std::string(ZI_TEST_TOOLS) + "/dbf_dump.py", file.string()}, out))
        << out;
    const Json j = JsonParser(out).parse();
    // The reader must take the text as cp1252 for the UTF-8 comparison below to hold.
    EXPECT_EQ(j["encoding"].text, "cp1252");
    // No deleted records remain after pack.
    EXPECT_EQ(j["deleted"].number, 0);
    ASSERT_EQ(j["fields"].items.size(), defs.size());
    for (std::size_t i = 0; i < defs.size(); ++i) {
      // Each field is listed as name, type letter, width and decimals.
      const Json& f = j["fields"][i];
      SCOPED_TRACE(defs[i].name);
      EXPECT_EQ(f[0].text, defs[i].name);
      EXPECT_EQ(f[1].text, defs[i].type == FieldType::Text ? "C" : defs[i].type == FieldType::Logical ? "L" : "N");
      EXPECT_EQ(f[2].number, defs[i].width);
      EXPECT_EQ(f[3].number, defs[i].type == FieldType::Float ? defs[i].decimals : 0);
    }
    ASSERT_EQ(j["records"].items.size(), 2u);
    const int rows[] = {0, 2};  // the second row was deleted and packed away
    for (std::size_t k = 0; k < 2; ++k) {
      const Json& rec = j["records"][k];
      const int row = rows[k];
      for (std::size_t i = 0; i < defs.size(); ++i) {
        SCOPED_TRACE(std::string(defs[i].name) + " row " + std::to_string(row));
        const Json& v = rec[i];
        switch (defs[i].type) {
          case FieldType::Text: {
            // What the field holds: the text cut to the field's width and without trailing blanks,
            // then converted to UTF-8 as the JSON carries it.
            std::string want = (std::string(texts[row]) + " " + defs[i].name).substr(0, defs[i].width);
            while (!want.empty() && want.back() == ' ') want.pop_back();
            EXPECT_EQ(v.text, text::cp1252ToUtf8(want));
            break;
          }
          case FieldType::Float: EXPECT_EQ(v.number, row == 2 ? -1.5 : 2.25 + row); break;
          case FieldType::Integer: EXPECT_EQ(v.number, row * 1000 - 7); break;
          case FieldType::Logical: EXPECT_EQ(v.boolean, row == 0); break;
        }
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Tables written by another program: python-dbf

TEST(DbfInterop, ReadsWhatPythonDbfWrites) {
#ifdef _WIN32
  GTEST_SKIP() << "the Python writer dbf runs on Linux only";
#endif
  if (!pythonHas("dbf")) GTEST_SKIP() << ZI_PYTHON << " has no dbf module (Debian package python3-dbf)";
  test::DirTemporal dir;
  std::string out;
  // Standard error is kept, so a failing script shows why.
  ASSERT_TRUE(run({ZI_PYTHON, std::string(ZI_TEST_TOOLS) + "/dbf_write_foreign.py", dir.path().string()}, out, true))
      << out;

  struct FieldWant {
    const char* name;
    char type;
    int width;
    int decimals;
  };
  // Compares the count of fields, then the name, type letter, width and decimals of each in order.
  auto checkFields = [](const Table& t, const std::vector<FieldWant>& want) {
    ASSERT_EQ(t.fields().size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
      SCOPED_TRACE(want[i].name);
      EXPECT_EQ(t.fields()[i].name, want[i].name);
      EXPECT_EQ(t.fields()[i].type, want[i].type);
      EXPECT_EQ(t.fields()[i].width, want[i].width);
      EXPECT_EQ(t.fields()[i].decimals, want[i].decimals);
    }
  };
  // The fields every file from the script shares; the FoxPro files differ only in NOTA's type and
  // the fields they add.
  const std::vector<FieldWant> common = {
      {"NOMBRE", 'C', 20, 0}, {"EDAD", 'N', 5, 0}, {"NOTA", 'N', 8, 2}, {"ACTIVO", 'L', 1, 0}, {"ALTA", 'D', 8, 0}};

  {
    SCOPED_TRACE("dBase III");
    const Table t = Table::readFile(dir.path() / "db3.dbf");
    EXPECT_EQ(t.level(), Level::DBase3);
    // The table's name is the file name without its extension.
    EXPECT_EQ(t.name(), "db3");
    checkFields(t, common);
    ASSERT_EQ(t.recordCount(), 3u);
    EXPECT_EQ(t.liveCount(), 2u);
    EXPECT_EQ(t.getText(1, "NOMBRE"), "F\xEDsica");
    EXPECT_EQ(t.getInteger(1, "EDAD"), 42);
    EXPECT_EQ(t.getText(1, "NOTA"), "7.25");
    EXPECT_DOUBLE_EQ(t.getFloat(1, "NOTA"), 7.25);
    EXPECT_TRUE(t.getLogical(1, "ACTIVO"));
    EXPECT_EQ(t.getText(1, "ALTA"), "20230901");
    EXPECT_TRUE(t.isDeleted(2));
    EXPECT_EQ(t.getText(2, "NOMBRE"), "borrada");
    EXPECT_EQ(t.getInteger(2, "EDAD"), -3);
    EXPECT_EQ(t.getText(2, "NOTA"), "-0.5");
    // locate skips the deleted row, even though its value matches.
    EXPECT_EQ(t.locate("NOMBRE", "borrada"), std::nullopt);
    // The blank row: python-dbf leaves '?' in the logical field.
    for (const char* f : {"NOMBRE", "EDAD", "NOTA", "ACTIVO", "ALTA"}) EXPECT_EQ(t.getText(3, f), "") << f;
    EXPECT_FALSE(t.getLogical(3, "ACTIVO"));
    // The blank row answers a key of empty values, its numeric field included.
    EXPECT_EQ(t.locate("NOMBRE;EDAD", {"", ""}), 3u);
  }
  {
    SCOPED_TRACE("FoxPro with memo");
    const Table t = Table::readFile(dir.path() / "fp.dbf");
    // Neither dBase level: such a table can be read but, as below, not written.
    EXPECT_EQ(t.level(), Level::Foreign);
    auto want = common;
    want[2].type = 'F';
    want.push_back({"OBS", 'M', 10, 0});
    checkFields(t, want);
    ASSERT_EQ(t.recordCount(), 1u);
    EXPECT_EQ(t.getText(1, "NOMBRE"), "A\xF1o");
    EXPECT_EQ(t.getInteger(1, "EDAD"), 7);
    EXPECT_EQ(t.getText(1, "NOTA"), "1.5");
    EXPECT_FALSE(t.getLogical(1, "ACTIVO"));
    EXPECT_EQ(t.getText(1, "ACTIVO"), "F");
    EXPECT_EQ(t.getText(1, "ALTA"), "20200229");
    const std::string block = t.getText(1, "OBS");  // the memo block number, never followed
    EXPECT_FALSE(block.empty());
    EXPECT_EQ(block.find_first_not_of("0123456789"), std::string::npos) << block;
    EXPECT_THROW(t.serialize(), DbfError);
  }
  {
    SCOPED_TRACE("Visual FoxPro");
    const Table t = Table::readFile(dir.path() / "vfp.dbf");
    EXPECT_EQ(t.level(), Level::Foreign);
    auto want = common;
    want[2].type = 'F';
    for (const FieldWant& f : std::vector<FieldWant>{{"CONTADOR", 'I', 4, 0},
                                                     {"PRECIO", 'B', 8, 0},
                                                     {"SALDO", 'Y', 8, 0},
                                                     {"MOMENTO", 'T', 8, 0},
                                                     {"OBS", 'M', 4, 0},
                                                     {"NULA", 'C', 5, 0}})
      want.push_back(f);
    checkFields(t, want);  // no _NULLFLAGS
    // fieldIndex answers -1 for a name that is not there.
    EXPECT_EQ(t.fieldIndex("_NULLFLAGS"), -1);
    ASSERT_EQ(t.recordCount(), 2u);
    EXPECT_EQ(t.getText(1, "NOMBRE"), "F\xEDsica");
    EXPECT_EQ(t.getText(1, "NOTA"), "7.25");
    EXPECT_EQ(t.getText(1, "ALTA"), "20230901");
    EXPECT_EQ(t.getText(1, "CONTADOR"), "-5");
    EXPECT_EQ(t.getInteger(1, "CONTADOR"), -5);
    EXPECT_EQ(t.getText(1, "PRECIO"), "2.5");
    EXPECT_DOUBLE_EQ(t.getFloat(1, "PRECIO"), 2.5);
    EXPECT_EQ(t.getText(1, "SALDO"), "12.3456");
    EXPECT_DOUBLE_EQ(t.getFloat(1, "SALDO"), 12.3456);
    // As an integer, currency is cut toward zero, 12.3456 giving 12 here and -7.5 giving -7 below.
    EXPECT_EQ(t.getInteger(1, "SALDO"), 12);
    EXPECT_EQ(t.getText(1, "MOMENTO"), "20230901083015");
    EXPECT_EQ(t.getText(1, "NULA"), "");
    EXPECT_FALSE(t.getText(1, "OBS").empty());
    EXPECT_TRUE(t.isDeleted(2));
    // A large 32-bit value reads exactly.
    EXPECT_EQ(t.getInteger(2, "CONTADOR"), 2147483646);
    EXPECT_EQ(t.getText(2, "PRECIO"), "-0.125");
    EXPECT_EQ(t.getText(2, "SALDO"), "-7.5");
    EXPECT_EQ(t.getInteger(2, "SALDO"), -7);
    EXPECT_EQ(t.getText(2, "MOMENTO"), "");
    EXPECT_EQ(t.getText(2, "NULA"), "x");
    // A binary integer field is found by its text as read.
    EXPECT_EQ(t.locate("CONTADOR", "-5"), 1u);
    EXPECT_THROW(t.serialize(), DbfError);
    // Every kind of field reads the same without a copy.
    std::string buffer;
    for (RecNo r = 1; r <= t.recordCount(); ++r)
      for (int f = 0; f < static_cast<int>(t.fields().size()); ++f)
        EXPECT_EQ(t.readText(r, f, buffer), t.getText(r, f)) << t.fields()[f].name << " " << r;
  }
}

// Level 7 binary fields, made by hand: integers big-endian with the sign bit
// flipped, doubles big-endian stored to sort as bytes, the timestamp as
// milliseconds with 0001-01-01 as day one.
TEST(DbfForeign, Level7BinaryFields) {
  // The same transform as in the codecs test: the sign bit is set for positives, and every bit is
  // inverted for negatives.
  auto dbl = [](double v) {
    std::uint64_t u;
    std::memcpy(&u, &v, 8);
    u = (u & 0x8000000000000000ULL) ? ~u : (u | 0x8000000000000000ULL);
    return be(u, 8);
  };
  const std::vector<RawField> fields = {{"NUMERO", 'I', 4}, {"AUTO", '+', 4}, {"DOBLE", 'O', 8}, {"CUANDO", '@', 8}};
  const std::string ts = std::string("\x42\xcc\xb2\x0e\x03\x40\xdf\x00", 8);  // 2000-08-16 17:21:41
  // Each record is a flag byte and 4 + 4 + 8 + 8 = 24 bytes of fields, the record length buildDbf7
  // computes.
  const std::vector<std::string> recs = {
      " " + be(0x80000005u, 4) + be(0x80000001u, 4) + dbl(3.5) + ts,
      " " + be(0x7FFFFFFBu, 4) + be(0x80000002u, 4) + dbl(-2) + zeros(8),
  };
  // buildDbf7 writes version byte 0x04, so the file reads as level 7.
  const Table t = Table::readBytes(buildDbf7(fields, recs), "B7.DBF");
  EXPECT_EQ(t.level(), Level::DBase7);
  EXPECT_EQ(t.getText(1, "NUMERO"), "5");
  // 0x7FFFFFFB with its sign bit flipped reads as -5.
  EXPECT_EQ(t.getInteger(2, "NUMERO"), -5);
  EXPECT_EQ(t.getText(1, "AUTO"), "1");
  EXPECT_EQ(t.getText(2, "AUTO"), "2");
  EXPECT_EQ(t.getText(1, "DOBLE"), "3.5");
  EXPECT_DOUBLE_EQ(t.getFloat(2, "DOBLE"), -2);
  EXPECT_EQ(t.getInteger(1, "DOBLE"), 3);
  EXPECT_EQ(t.getText(1, "CUANDO"), "20000816172141");
  // A timestamp of zero bytes reads as empty.
  EXPECT_EQ(t.getText(2, "CUANDO"), "");
  // The binary integer -5 is found by its text, on the second row.
  EXPECT_EQ(t.locate("NUMERO", "-5"), 2u);
}

TEST(DbfForeign, TolerableVariantsAreRead) {
  const std::vector<RawField> fields = {{"COD", 'C', 3}, {"N", 'N', 4}};
  // Header 97 and records of 8 bytes, as in the damaged-file test below.
  const std::string good = buildDbf3(fields, {" abc  12", " xyz   7"});
  struct Case {
    const char* what;
    std::string bytes;
    RecNo count;
    std::string firstCod;
  };
  std::string extraHeader = good;  // two spare bytes after the terminator
  // Two bytes go in right after the terminator at 96, and the header length says 99. Records must
  // therefore be found by the declared length, not right after the terminator.
  extraHeader.insert(97, "\0\0", 2);
  extraHeader[8] = static_cast<char>(99);
  // Version 0x30, and each record gets one byte beyond its fields.
  std::string foxPadded = buildDbf3(fields, {" abc  12!", " xyz   7!"}, 0x30);  // record longer than its fields
  // The declared record length becomes 9 to match, one more than the fields need.
  foxPadded[10] = 9;
  std::string foxBacklink = buildDbf3(fields, {" abc  12"}, 0x30);
  // 263 zero bytes after the terminator make the header 360 bytes long, stored as 104 and 1 in its
  // two bytes.
  foxBacklink.insert(97, zeros(263));
  foxBacklink[8] = static_cast<char>((97 + 263) & 0xFF);
  foxBacklink[9] = static_cast<char>((97 + 263) >> 8);
  std::string lower = good;
  lower.replace(32, 3, "cod");  // names are read upper case
  std::string blanksInName = good;
  // The name becomes " COD " followed by its NULs.
  blanksInName.replace(32, 5, std::string(" COD \0", 6).substr(0, 5));
  const std::string longChar = buildDbf3({{"TXT", 'C', 44, 1}}, {" " + std::string(300, 'q')});  // 44 + 256
  // A flag other than '*' counts as live, and version byte 0x8B reads like 0x03.
  const Case cases[] = {
      {"as built", good, 2, "abc"},
      {"no end-of-file mark", good.substr(0, good.size() - 1), 2, "abc"},
      {"bytes after the data", good + "junk", 2, "abc"},
      {"odd deletion flag counts as live", std::string(good).replace(97, 1, "X"), 2, "abc"},
      {"header longer than the field list", extraHeader, 2, "abc"},
      {"FoxPro record padding", foxPadded, 2, "abc"},
      {"FoxPro backlink", foxBacklink, 1, "abc"},
      {"lower-case field name", lower, 2, "abc"},
      {"blanks around a field name", blanksInName, 2, "abc"},
      {"dBase IV version byte", std::string(good).replace(0, 1, "\x8B"), 2, "abc"},
      {"zero records", buildDbf3(fields, {}), 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Table t = Table::readBytes(c.bytes, "OK.DBF");
    EXPECT_EQ(t.recordCount(), c.count);
    // No case deletes a row, so every record is live.
    EXPECT_EQ(t.liveCount(), c.count);
    if (c.count) {
      EXPECT_EQ(t.getText(1, "COD"), c.firstCod);
      EXPECT_EQ(t.getInteger(1, "N"), 12);
    }
  }
  // The width read back is the full 300 of the long-text rule.
  const Table t = Table::readBytes(longChar, "LARGO.DBF");
  ASSERT_EQ(t.fields().size(), 1u);
  EXPECT_EQ(t.fields()[0].width, 300);
  EXPECT_EQ(t.getText(1, "TXT"), std::string(300, 'q'));
}

TEST(DbfForeign, DamagedFilesAreRejectedNamingTheFile) {
  const std::vector<RawField> fields = {{"COD", 'C', 3}, {"N", 'N', 4}};
  const std::string good = buildDbf3(fields, {" abc  12", " xyz   7"});  // header 97, records 8
  // Copies good with the bytes at `at` overwritten by b.
  auto with = [&](std::size_t at, std::string_view b) { return std::string(good).replace(at, b.size(), b); };
  struct Case {
    const char* what;
    std::string bytes;
    const char* says;  // part of the message that tells the fault
  };
  // Each case expects a message with the file's name and a part of the Spanish text that tells the
  // fault. Record lengths of 7 and 9 disagree with the 8 bytes the fields need. A header length of
  // 64 points inside the field list, and 200 points past the end of the 114-byte file.
  const Case cases[] = {
      {"empty file", "", "vac"},
      {"truncated header", good.substr(0, 20), "cabecera est\xC3\xA1 truncada"},
      {"truncated level 7 header", "\x04" + zeros(40), "cabecera est\xC3\xA1 truncada"},
      {"truncated field list", good.substr(0, 32 + 40), "campos est\xC3\xA1 truncada"},
      {"cut right after the descriptors", good.substr(0, 96), "campos est\xC3\xA1 truncada"},
      {"no terminator", with(96, "X"), "0x0D"},
      {"header length inside the field list", with(8, le16(64)), "0x0D"},
      {"record length too big", with(10, le16(9)), "longitud de registro"},
      {"record length too small", with(10, le16(7)), "longitud de registro"},
      {"record count larger than the file", with(4, le32(3)), "registros"},
      {"record count near 2^32", with(4, le32(0xFFFFFFFFu)), "registros"},
      {"unknown version 0x02", with(0, "\x02"), "versi"},
      {"unknown version 0x00", with(0, std::string(1, '\0')), "versi"},
      {"unknown version 0xFF", with(0, "\xFF"), "versi"},
      {"zero fields", buildDbf3({}, {}), "no tiene campos"},
      {"header length beyond the file", with(8, le16(200)), "excede"},
      {"duplicate field names", buildDbf3({{"COD", 'C', 3}, {"cod", 'N', 4}}, {}), "repetido"},
      {"field without a name", buildDbf3({{"", 'C', 3}}, {}), "nombre"},
      {"blank field name", buildDbf3({{"   ", 'C', 3}}, {}), "nombre"},
      {"field of width zero", buildDbf3({{"COD", 'N', 0}}, {}), "longitud 0"},
  };
  // The same bytes are also written to a file in this directory and read from there.
  test::DirTemporal dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      Table::readBytes(c.bytes, "ROTA.DBF");
      ADD_FAILURE() << "read without error";
    } catch (const DbfError& e) {
      const std::string m = e.what();
      // From bytes, the message names whatever the caller passed as the name.
      EXPECT_NE(m.find("ROTA.DBF"), std::string::npos) << m;
      EXPECT_NE(m.find(c.says), std::string::npos) << m;
    }
    // A file reads only the part its header declares, and says the same.
    const fs::path file = dir.escribir("ROTA.DBF", c.bytes);
    try {
      Table::readFile(file);
      ADD_FAILURE() << "read without error";
    } catch (const DbfError& e) {
      const std::string m = e.what();
      // From a file, the message names its full path.
      EXPECT_NE(m.find(file.string()), std::string::npos) << m;
      EXPECT_NE(m.find(c.says), std::string::npos) << m;
    }
  }

  // A header cut at 50 bytes, in a file of its own.
  const fs::path file = dir.path() / "SOLUC.DBF";
  test::Escribir(file, good.substr(0, 50));
  try {
    Table::readFile(file);
    ADD_FAILURE() << "read without error";
  } catch (const DbfError& e) {
    EXPECT_NE(std::string(e.what()).find(file.string()), std::string::npos) << e.what();
  }
  try {
    // A missing file is an io::FileError, not a DbfError.
    Table::readFile(dir.path() / "NADA.DBF");
    ADD_FAILURE() << "read without error";
  } catch (const zi::io::FileError& e) {
    EXPECT_NE(std::string(e.what()).find("NADA.DBF"), std::string::npos) << e.what();
  }
}

// A file is read up to the records its header declares: bytes after them cost
// nothing, however many, and records that could not be held in memory are an
// error naming the file before anything is read. The large files are sparse.
TEST(DbfForeign, ReadsNoMoreThanTheHeaderDeclares) {
  // The second record is deleted, which the reading case checks.
  const std::string good = buildDbf3({{"COD", 'C', 3}, {"N", 'N', 4}}, {" abc  12", "*xyz   7"});
  // One text field of 254 characters: records of 255 bytes.
  const std::string wide = buildDbf3({{"TEXTO", 'C', 254}}, {});
  auto with = [](std::string b, std::size_t at, std::string_view v) { return b.replace(at, v.size(), v); };
  constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
  struct Case {
    const char* what;
    std::string bytes;
    std::uint64_t size;  // of the file, the bytes first and then zeros
    const char* says;    // part of the message; nothing when the table reads
  };
  // 2^31 records of 255 bytes take 2 × 255 = 510 GiB, refused for lack of memory. The same file
  // with version byte 'P' is refused first as not a table. In a 4096-byte file the count is
  // refused against the file's size.
  const Case cases[] = {
      {"two records followed by 6 GB", good, 6 * kGiB, nullptr},
      {"2^31 records of 255 bytes, all there", with(wide, 4, le32(0x80000000u)),
       (std::uint64_t{1} << 31) * 255 + wide.size(), "no hay memoria suficiente para leer sus 2147483648 registros"},
      {"as big, but not a table", with(with(wide, 4, le32(0x80000000u)), 0, "P"),
       (std::uint64_t{1} << 31) * 255 + wide.size(), "no es una tabla dBase"},
      {"2^31 records of 255 bytes in a small file", with(wide, 4, le32(0x80000000u)), 4096,
       "n\xC3\xBAmero de registros (2147483648) es mayor que el archivo"},
  };
  test::DirTemporal dir;
  std::string notHere;  // the cases the file system cannot hold
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path file = dir.escribir("SOLUC.DBF", c.bytes);
    std::error_code ec;
    // resize_file extends the file with zeros. Where the file system supports sparse files this
    // uses no disk; a failure only skips the case.
    fs::resize_file(file, c.size, ec);
    if (ec) {
      notHere += std::string("\n") + c.what + ": " + ec.message();
      continue;
    }
    const auto start = std::chrono::steady_clock::now();
    try {
      const Table t = Table::readFile(file);
      // says must be null when the table reads.
      EXPECT_EQ(c.says, nullptr) << "read without error";
      EXPECT_EQ(t.recordCount(), 2u);
      EXPECT_EQ(t.getText(1, "COD"), "abc");
      EXPECT_TRUE(t.isDeleted(2));
    } catch (const DbfError& e) {
      const std::string m = e.what();
      // A message where none was expected ends the test.
      ASSERT_NE(c.says, nullptr) << m;
      // The message starts with the path and a colon.
      EXPECT_NE(m.find(file.string() + ": "), std::string::npos) << m;
      EXPECT_NE(m.find(c.says), std::string::npos) << m;
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << "the whole file was read";
    // Removed before the next case writes the same name.
    fs::remove(file);
  }
  // The skip comes only after every case that could run has been checked.
  if (!notHere.empty()) GTEST_SKIP() << "no sparse file of that size here:" << notHere;
}

// Damaged bytes of every kind give a DbfError or a table whose every value
// can be read: never a crash, never another exception.
TEST(DbfForeign, RandomDamageNeverCrashes) {
  // One seed comes from the engine itself: a level 7 table with three rows.
  Table ours = tables::newTable(tables::AULAT);
  for (int i = 0; i < 3; ++i) {
    RecNo r = ours.append();
    ours.setText(r, "ABREV", "A" + std::to_string(i));
    ours.setInteger(r, "MAXALUM", 30 + i);
  }
  // A FoxPro record: the flag and 3 + 4 + 8 + 8 + 8 + 4 + 8 + 1 = 44 bytes of fields.
  const std::vector<RawField> fox = {{"C", 'C', 3}, {"I", 'I', 4}, {"B", 'B', 8}, {"Y", 'Y', 8},
                                     {"T", 'T', 8}, {"M", 'M', 4}, {"D", 'D', 8}, {"L", 'L', 1}};
  // Level 7 binary fields, 24 bytes a record, filled with 0x80 bytes in one record and 0x7F in the
  // other.
  const std::vector<RawField> l7 = {{"I", 'I', 4}, {"O", 'O', 8}, {"TS", '@', 8}, {"A", '+', 4}};
  const std::string seeds[] = {
      ours.serialize(),
      buildDbf3({{"COD", 'C', 3}, {"N", 'N', 4}, {"F", 'F', 6, 2}}, {" abc  12  1.50", "*xyz   7 -2.00"}),
      buildDbf3(fox, {" " + std::string(44, '\x41')}, 0x30),
      buildDbf7(l7, {" " + std::string(24, '\x80'), " " + std::string(24, '\x7F')}),
  };
  // A fixed seed, so any crash repeats.
  std::mt19937 rng(7);
  int read = 0;
  for (const std::string& seed : seeds) {
    for (int round = 0; round < 3000; ++round) {
      std::string b = seed;
      // One to four bytes change each round.
      const int edits = 1 + static_cast<int>(rng() % 4);
      for (int k = 0; k < edits; ++k) {
        const std::size_t at = rng() % b.size();
        // Mostly header bytes: that is where the damage matters.
        const std::size_t pos = (rng() % 3) ? at % std::min<std::size_t>(b.size(), 300) : at;
        // One change in four writes a zero; the rest write any byte.
        b[pos] = static_cast<char>(rng() % 4 == 0 ? 0 : rng());
      }
      // One round in five also cuts the file short somewhere before its end.
      if (rng() % 5 == 0) b.resize(rng() % b.size());
      try {
        const Table t = Table::readBytes(b, "F.DBF");
        ++read;
        // Every value of every field goes through all four readers, none of which may throw.
        for (RecNo r = 1; r <= t.recordCount(); ++r)
          for (int f = 0; f < static_cast<int>(t.fields().size()); ++f) {
            (void)t.getText(r, f);
            (void)t.getFloat(r, f);
            (void)t.getInteger(r, f);
            (void)t.getLogical(r, f);
          }
        // A table of either dBase level must also write and read back.
        if (t.level() != Level::Foreign) (void)Table::readBytes(t.serialize(), "again");
      } catch (const DbfError&) {
      }
    }
  }
  // Only DbfError is caught; anything else escapes and fails the test.
  EXPECT_GT(read, 100);  // the damage is not always fatal, so reading was exercised
}

// ---------------------------------------------------------------------------
// Writing files

Table small() {
  // One text row, whose bytes differ from the "old" contents so the two can be told apart.
  Table t("T", {{"COD", FieldType::Text, 3}});
  t.setText(t.append(), 0, "new");
  return t;
}

TEST(DbfWrite, ReplacesTheFileAndLeavesNothingElse) {
  test::DirTemporal dir;
  const fs::path file = dir.path() / "PROFT.DBF";
  // Something other than a table is there first, to be replaced.
  test::Escribir(file, "old bytes");
  Table t = small();
  t.writeFile(file);
  EXPECT_EQ(test::Leer(file), t.serialize());
  // The listing holds the target alone, so nothing temporary is left beside it.
  EXPECT_EQ(dir.entradas(), std::vector<std::string>{"PROFT.DBF"});
  EXPECT_EQ(Table::readFile(file).getText(1, "COD"), "new");
}

TEST(DbfWrite, FailureLeavesTheOldFileAndNoTemporary) {
  struct Case {
    const char* what;
    // Each case prepares the directory and returns a path that cannot be written.
    std::function<fs::path(const fs::path& dir)> prepare;  // the path to write
  };
  const Case cases[] = {
      {"parent is a regular file",
       [](const fs::path& d) { test::Escribir(d / "plain", "x"); return d / "plain" / "T.DBF"; }},
      {"missing directory", [](const fs::path& d) { return d / "missing" / "T.DBF"; }},
      {"target is a directory that is not empty",
       [](const fs::path& d) { fs::create_directory(d / "T.DBF"); test::Escribir(d / "T.DBF" / "keep", "k"); return d / "T.DBF"; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::DirTemporal dir;
    const fs::path target = c.prepare(dir.path());
    // What the directory holds before the write, to compare with after.
    const auto before = dir.entradas();
    try {
      small().writeFile(target);
      ADD_FAILURE() << "no error";
    } catch (const zi::io::FileError& e) {
      // The message names the path that was asked for.
      EXPECT_NE(std::string(e.what()).find(target.string()), std::string::npos) << e.what();
    }
    // A failed write leaves the directory as it was.
    EXPECT_EQ(dir.entradas(), before);
  }
}

// A write that fails halfway (the file-size limit stops it) must not touch
// the old file. Works for root too, unlike a read-only directory.
TEST(DbfWrite, WriteErrorHalfwayKeepsTheOldFile) {
#ifdef _WIN32
  GTEST_SKIP() << "needs a file-size limit (setrlimit), which Windows does not have";
#else
  test::DirTemporal dir;
  const fs::path file = dir.path() / "ASIGT.DBF";
  const std::string old = "old table bytes";
  test::Escribir(file, old);
  Table t = tables::newTable(tables::ASIGT);
  for (int i = 0; i < 10; ++i) t.setText(t.append(), "CASIG", "X" + std::to_string(i));
  // More than 1024 bytes, so the limit below stops the write partway.
  ASSERT_GT(t.serialize().size(), 1024u);

  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
  // process.
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  // Only the soft limit drops, so it can be raised back under the unchanged hard limit.
  rlimit small{1024, saved.rlim_max};
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string message;
  bool threw = false;
  try {
    t.writeFile(file);
  } catch (const zi::io::FileError& e) {
    threw = true;
    message = e.what();
  }
  setrlimit(RLIMIT_FSIZE, &saved);  // before any output: the log may be a file
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_TRUE(threw);
  EXPECT_NE(message.find(file.string()), std::string::npos) << message;
  // The old bytes are still in place, and no other file remains beside them.
  EXPECT_EQ(test::Leer(file), old);
  EXPECT_EQ(dir.entradas(), std::vector<std::string>{"ASIGT.DBF"});
#endif
}

TEST(DbfWrite, ReadOnlyDirectory) {
#ifdef _WIN32
  GTEST_SKIP() << "a directory's permissions do not stop writing in it on Windows";
#else
  test::DirTemporal dir;
  const fs::path file = dir.path() / "AULAT.DBF";
  test::Escribir(file, "old");
  // Read and search only, so no entry can be added to the directory or renamed in it.
  fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
  // Root passes this check regardless of the permissions, so the test would prove nothing there.
  if (access(dir.path().c_str(), W_OK) == 0) GTEST_SKIP() << "this user can write in a read-only directory (root)";
  EXPECT_THROW(small().writeFile(file), zi::io::FileError);
  // Restored before the file is read back, and so that the directory can be emptied afterwards.
  fs::permissions(dir.path(), fs::perms::owner_all);
  EXPECT_EQ(test::Leer(file), "old");
  EXPECT_EQ(dir.entradas(), std::vector<std::string>{"AULAT.DBF"});
#endif
}

}  // namespace
}  // namespace zi::dbf
