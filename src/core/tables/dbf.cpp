/*
 * Holds a dBase table in memory and moves it to and from its file image. The records live side by
 * side in one string without their flag bytes, with a parallel vector of deletion flags, and
 * fields_ gives each field's offset within a record. kinds_, worked out from each field's type,
 * decides how the get and set methods decode and encode its bytes. readFile reads only the header
 * and the records it declares, and readImage checks them before copying the records in.
 * serializeTo emits the header, then the records in blocks; serialize gathers those pieces and
 * writeFile stores them atomically. Every edit goes through putField or setLogical, which keep the
 * lazily built locate indexes in step; copying and packing drop those indexes.
 */
#include "tables/dbf.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <unordered_set>

#include "io/atomic_file.h"
#include "tables/dbf_codecs.h"
#include "tables/dbf_index.h"
#include "text/cp1252.h"
#include "text/fecha.h"

namespace zi::dbf {

using codec::putU16;
using codec::putU32;
using codec::readU16;
using codec::readU32;
using codec::storedText;
using codec::trimBlanks;

namespace {

// ---------------------------------------------------------------------------
// Layout constants

constexpr unsigned char kTerminator = 0x0D;
// Written once, after the last record, by serializeTo.
constexpr unsigned char kEndOfFile = 0x1A;
// Gives the records per piece: with 99-byte records plus their flag, 65536 / 100 = 655 records go
// in each piece after the header.
constexpr std::size_t kBlock = 64 * 1024;  // bytes of records handed over at once when writing

constexpr int kHeader3 = 32;      // dBase III header
constexpr int kDescriptor3 = 32;  // dBase III field descriptor
constexpr int kName3 = 11;        // name area of a dBase III descriptor
constexpr int kHeader7 = 68;      // level 7 header
constexpr int kDescriptor7 = 48;  // level 7 field descriptor
constexpr int kName7 = 32;        // name area of a level 7 descriptor

// A created table stays dBase III only when every name fits in 10 characters; 31 is the limit for
// any name.
constexpr int kMaxName3 = 10;
constexpr int kMaxName7 = 31;

constexpr unsigned char kDriverAnsi3 = 0x03;  // Windows ANSI for dBase III readers
constexpr unsigned char kDriverAnsi7 = 0x00;  // level 7 gives its driver by name (below)
// Copied to byte 32 of the level 7 header by serializeTo.
constexpr const char* kDriverName7 = "DBWINUS0";

// FoxPro / Visual FoxPro version bytes: these may pad the record beyond the
// sum of the field widths.
bool isFoxPro(unsigned char v) { return v == 0x30 || v == 0x31 || v == 0x32 || v == 0xF5 || v == 0xFB; }
// Only the low three bits count, so 0x04 and other version bytes ending in those bits all take the
// 68-byte header and the 48-byte descriptors.
bool isLevel7(unsigned char v) { return (v & 0x07) == 0x04; }
// The remaining version bytes readImage accepts; any first byte not in this list, and neither
// level 7 nor FoxPro, is rejected.
bool isDBase3or4(unsigned char v) {
  return v == 0x03 || v == 0x83 || v == 0x8B || v == 0x43 || v == 0x63 || v == 0xCB;
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction

Table::Table(std::string name, const std::vector<FieldDef>& defs) : name_(std::move(name)) {
  // A record needs at least one field, so an empty list is refused before anything is built.
  if (defs.empty()) throw std::invalid_argument(name_ + ": una tabla necesita al menos un campo");
  // The level is chosen from the names as given, before they are upper-cased.
  bool short_names = std::all_of(defs.begin(), defs.end(), [](const FieldDef& d) { return d.name.size() <= kMaxName3; });
  level_ = short_names ? Level::DBase3 : Level::DBase7;
  // The version byte follows the level, 0x03 or 0x04, and serializeTo writes that same byte again.
  version_ = short_names ? 0x03 : 0x04;
  int offset = 0;
  std::unordered_set<std::string> names;
  for (const FieldDef& d : defs) {
    // Names are stored upper case, so fieldIndex matches only upper-case names. The duplicate test
    // below runs on this form, so "a" and "A" clash.
    std::string n = text::upperAscii(d.name);
    auto bad = [&](const std::string& why) { return std::invalid_argument(name_ + "." + d.name + ": " + why); };
    // A name must have 1 to 31 characters, with no NUL and no blank. LeerDescriptores cuts a
    // stored name at its first NUL and trims blanks, so such a name would not read back the same.
    if (n.empty() || n.size() > kMaxName7 || n.find('\0') != std::string::npos || n.find(' ') != std::string::npos)
      throw bad("nombre de campo no válido");
    // Every field starts as a character field with no decimals, at the running offset; the switch
    // corrects the type.
    Field f{n, 'C', d.width, 0, offset};
    switch (d.type) {
      case FieldType::Text:
        if (d.width < 1 || d.width > 254) throw bad("la longitud de un campo de texto va de 1 a 254");
        break;
      case FieldType::Logical:
        if (d.width != 1) throw bad("la longitud de un campo lógico es 1");
        f.type = 'L';
        break;
      case FieldType::Float:
      case FieldType::Integer:
        f.type = 'N';
        // An Integer field always stores 0 decimals, whatever the definition says.
        f.decimals = d.type == FieldType::Float ? d.decimals : 0;
        if (d.width < 1 || d.width > 20) throw bad("la longitud de un campo numérico va de 1 a 20");
        // The decimals must leave room for a digit and the point. Width 5 allows up to 3 decimals,
        // as in "1.234".
        if (f.decimals < 0 || (f.decimals > 0 && f.decimals > d.width - 2)) throw bad("decimales no válidos");
        break;
    }
    if (!names.insert(n).second) throw bad("nombre de campo repetido");
    fields_.push_back(f);
    // Offsets add up: widths 10, 1 and 5 sit at offsets 0, 10 and 11, and recordLength_ becomes 17
    // once the flag byte is counted.
    offset += d.width;
  }
  recordLength_ = offset + 1;
  // The header holds the fixed part, one descriptor per field and the terminator byte. For 3
  // fields at dBase III that is 32 + 96 + 1 = 129 bytes.
  const int headerLength = level_ == Level::DBase3 ? kHeader3 + kDescriptor3 * static_cast<int>(defs.size()) + 1
                                                   : kHeader7 + kDescriptor7 * static_cast<int>(defs.size()) + 1;
  // serializeTo stores both lengths as 16-bit values.
  if (recordLength_ > 0xFFFF || headerLength > 0xFFFF) throw std::invalid_argument(name_ + ": demasiados campos");
  // kinds_, blank_ and byName_ follow from fields_ and must be rebuilt whenever fields_ is set;
  // readImage calls this too.
  prepareFields();
}

void Table::prepareFields() {
  // A blank record has no flag byte: it holds blanks, with zero bytes over each binary field.
  blank_.assign(static_cast<std::size_t>(recordLength_) - 1, ' ');
  kinds_.clear();
  // The byte order of binary fields comes from the version byte (big-endian at level 7).
  const bool be = binaryBigEndian();
  for (const Field& f : fields_) {
    kinds_.push_back(codec::kindOf(f.type, f.width, be));
    if (codec::isBinaryKind(kinds_.back())) std::fill_n(blank_.begin() + f.offset, f.width, '\0');
  }
  byName_.clear();
  for (std::size_t i = 0; i < fields_.size(); ++i) byName_.emplace_back(fields_[i].name, static_cast<int>(i));
  // Sorted so that fieldIndex can search it with lower_bound on tables of more than 24 fields.
  std::sort(byName_.begin(), byName_.end());
}

// The copy goes through copyFrom, so it starts with no indexes.
Table::Table(const Table& other) { copyFrom(other); }

// A move carries the indexes along with everything else.
Table::Table(Table&&) noexcept = default;
Table& Table::operator=(Table&&) noexcept = default;
Table::~Table() = default;

Table& Table::operator=(const Table& other) {
  if (this != &other) copyFrom(other);
  return *this;
}

void Table::copyFrom(const Table& o) {
  name_ = o.name_;
  level_ = o.level_;
  version_ = o.version_;
  fields_ = o.fields_;
  kinds_ = o.kinds_;
  byName_ = o.byName_;
  recordLength_ = o.recordLength_;
  data_ = o.data_;
  blank_ = o.blank_;
  deleted_ = o.deleted_;
  deletedCount_ = o.deletedCount_;
  year_ = o.year_;
  month_ = o.month_;
  day_ = o.day_;
  // This copy builds its own indexes when it is searched.
  indexes_.reset();
}

// ---------------------------------------------------------------------------
// Reading files


Table Table::readFile(const std::filesystem::path& path) {
  // This file name, and not the full path, is what error messages show.
  const std::string what = io::nombreArchivo(path);
  // No memory for the records, mostly: the message names the table.
  return EnLaFamilia<DbfError>(path, [&] {
    std::string bytes;
    bool fits = true;
    std::error_code ec;
    // When the size cannot be taken, readAll reads the whole file instead; with no header-based
    // limit, every byte counts.
    std::uint64_t fileSize = std::filesystem::file_size(path, ec);
    if (ec) {
      bytes = io::readAll(path);  // which names the reason it cannot be read
      fileSize = bytes.size();
    } else {
      // The sizes the header declares decide how much is read: the header and
      // the records, never the bytes after them however many there are.
      std::uint64_t wanted = std::min<std::uint64_t>(fileSize, kHeader7);
      // The first read is at most 68 bytes, enough for either header size.
      const std::string head = io::readPrefix(path, wanted);
      // A file shorter than a dBase III header is kept as read; readImage then reports it as
      // truncated.
      if (head.size() >= kHeader3) {
        const std::uint64_t headerLength = readU16(head, 8);
        // The product is taken in 64 bits, so a huge declared count cannot wrap. A 129-byte header
        // and 1000 records of 17 bytes give 129 + 17000 = 17129 bytes.
        const std::uint64_t declared = headerLength + std::uint64_t{readU32(head, 4)} * readU16(head, 10);
        // Declared beyond the end of the file: the header is enough to say so.
        wanted = std::max<std::uint64_t>(declared <= fileSize ? declared : std::min(headerLength, fileSize),
                                         head.size());
        // The records are held twice while they are read: as the file's
        // bytes and in the table. Past the machine's memory that cannot be,
        // and only the header is read, to tell what else is wrong first.
        if (wanted > bytes.max_size() || wanted > io::memoriaFisica() / 2) {
          // readImage reports the lack of memory only after its header checks pass.
          fits = false;
          wanted = std::max<std::uint64_t>(std::min(headerLength, fileSize), head.size());
        }
      }
      // A second read replaces the probe: it reads the header plus the declared records, or just
      // the header.
      bytes = io::readPrefix(path, wanted);
    }
    // The true file size is passed separately, because `bytes` may be shorter than the file.
    Table t = readImage(bytes, fileSize, what, fits);
    // The table is named after the file's stem; the name used in messages keeps its extension.
    t.name_ = io::nombreArchivo(path.stem());
    return t;
  });
}

// The buffer is the whole file, so its size is the file size and everything is taken to fit.
Table Table::readBytes(std::string_view b, const std::string& what) { return readImage(b, b.size(), what, true); }

namespace {

// The field descriptors of a header read by readImage, up to the terminator,
// which must lie within `limit` (the header's length, or the file's end).
struct Descriptores {
  std::vector<Field> campos;
  std::size_t ancho = 0;  // of the fields in a record, after the flag
  bool saltados = false;  // FoxPro's null flags: room in the record, no field
};

// `cabeceraFuera` (the header length reaches past the file) only chooses the message for a list
// that runs out before its terminator.
template <class Fallo>
Descriptores LeerDescriptores(std::string_view b, bool level7, std::size_t limit, bool cabeceraFuera,
                              const Fallo& fail) {
  const std::size_t descSize = level7 ? kDescriptor7 : kDescriptor3;
  const std::size_t nameSize = level7 ? kName7 : kName3;
  Descriptores r;
  // The descriptors start right after the fixed header.
  std::size_t pos = level7 ? kHeader7 : kHeader3;
  std::unordered_set<std::string> names;
  for (;;) {
    // The terminator is tested before the room for a descriptor, so a 0x0D in the last byte within
    // `limit` still ends the list.
    if (pos < limit && static_cast<unsigned char>(b[pos]) == kTerminator) break;
    if (pos + descSize > limit) {
      if (cabeceraFuera) throw fail("la lista de campos está truncada");
      throw fail("la lista de campos no termina dentro de la cabecera (falta el 0x0D)");
    }
    std::string_view d = b.substr(pos, descSize);
    // Field numbers in messages count from 1 and include a skipped null-flags field.
    const std::size_t fieldNo = r.campos.size() + (r.saltados ? 1 : 0) + 1;
    std::string_view rawName = d.substr(0, nameSize);
    // The name ends at the first NUL in the name area, or fills the whole area.
    rawName = rawName.substr(0, std::min(rawName.find('\0'), rawName.size()));
    std::string name = text::upperAscii(trimBlanks(rawName));
    // The type, width and decimals sit at bytes 11, 16 and 17 of a dBase III descriptor, and at
    // bytes 32, 33 and 34 of a level 7 one.
    const char type = d[level7 ? 32 : 11];
    std::size_t width = static_cast<unsigned char>(d[level7 ? 33 : 16]);
    int decimals = static_cast<unsigned char>(d[level7 ? 34 : 17]);
    if (!level7 && type == 'C' && decimals != 0) {
      // Character fields longer than 255: the decimals byte is the high byte.
      width += 256 * static_cast<std::size_t>(decimals);
      decimals = 0;
    }
    if (name.empty()) throw fail("el campo número " + std::to_string(fieldNo) + " no tiene nombre");
    if (width == 0) throw fail("el campo " + text::cp1252ToUtf8(name) + " tiene longitud 0");
    if (type == '0') {
      // FoxPro's null-flags system field: it takes room in the record, no more.
      r.saltados = true;
    } else {
      if (!names.insert(name).second)
        throw fail("el campo " + text::cp1252ToUtf8(name) + " está repetido");
      // The offset is the sum of the widths so far, a skipped field included, so later fields keep
      // their true place in the record.
      r.campos.push_back(Field{name, type, static_cast<int>(width), decimals, static_cast<int>(r.ancho)});
    }
    r.ancho += width;
    pos += descSize;
  }
  return r;
}

}  // namespace

Table Table::readImage(std::string_view b, std::uint64_t fileSize, const std::string& what, bool fits) {
  auto fail = [&](const std::string& why) { return DbfError(what + ": " + why); };
  // An empty file is refused before its version byte is read.
  if (fileSize == 0 || b.empty()) throw fail("el archivo está vacío");
  const unsigned char version = static_cast<unsigned char>(b[0]);
  const bool level7 = isLevel7(version);
  const bool foxPro = isFoxPro(version);
  if (!level7 && !foxPro && !isDBase3or4(version)) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", version);
    throw fail(std::string("no es una tabla dBase (byte de versión ") + hex + ")");
  }
  const std::size_t headerSize = level7 ? kHeader7 : kHeader3;
  // `b` must hold the whole fixed header before any offset within it is read.
  if (b.size() < headerSize) throw fail("la cabecera está truncada");

  const std::uint32_t count = readU32(b, 4);
  const std::size_t headerLength = readU16(b, 8);
  const std::size_t recordLength = readU16(b, 10);

  Table t;
  t.name_ = what;
  t.version_ = version;
  // Only the exact bytes 0x03 and 0x04 make a table that can be written back; FoxPro, dBase IV and
  // other level 7 bytes are Foreign.
  t.level_ = version == 0x03 ? Level::DBase3 : version == 0x04 ? Level::DBase7 : Level::Foreign;

  // Field descriptors up to the terminator, which must lie inside the header.
  const std::size_t limit = static_cast<std::size_t>(std::min<std::uint64_t>(headerLength, fileSize));
  Descriptores campos = LeerDescriptores(b, level7, limit, headerLength > fileSize, fail);
  t.fields_ = std::move(campos.campos);
  const std::size_t offset = campos.ancho;
  const bool skippedFields = campos.saltados;
  if (t.fields_.empty()) throw fail("la tabla no tiene campos");
  // This runs after the descriptor list, so a list that ends inside the file is reported first as
  // a header longer than the file.
  if (headerLength > fileSize)
    throw fail("la longitud de la cabecera (" + std::to_string(headerLength) + ") excede el archivo (" +
               std::to_string(fileSize) + " bytes)");
  // Fields of widths 10, 1 and 5 need a record length of 17. A FoxPro table may declare 20 and
  // keep the 3 extra bytes as padding; any other table must declare exactly 17.
  if (offset + 1 != recordLength && !(foxPro && recordLength > offset + 1))
    throw fail("la longitud de registro (" + std::to_string(recordLength) + ") no cuadra con los campos (" +
               std::to_string(offset + 1) + ")");
  const std::uint64_t needed = static_cast<std::uint64_t>(headerLength) +
                               static_cast<std::uint64_t>(count) * static_cast<std::uint64_t>(recordLength);
  if (needed > fileSize)
    throw fail("el número de registros (" + std::to_string(count) + ") es mayor que el archivo");
  // Memory is reported only once the header has proved consistent.
  if (!fits)
    throw fail("no hay memoria suficiente para leer sus " + std::to_string(count) + " registros (" +
               std::to_string(needed) + " bytes)");
  // This catches a read that came back shorter than the file's own size promised.
  if (needed > b.size()) throw fail("no se han podido leer sus " + std::to_string(count) + " registros");

  // Null flags, padding and widths over 255 have no place in a dBase III or level 7 layout as
  // written here, so such tables become read-only.
  if (skippedFields || recordLength != offset + 1 ||
      std::any_of(t.fields_.begin(), t.fields_.end(), [](const Field& f) { return f.width > 255; }))
    t.level_ = Level::Foreign;
  // The stride of data_ is the declared length less the flag byte, so FoxPro padding stays inside
  // each stored record.
  t.recordLength_ = static_cast<int>(recordLength);
  t.data_.reserve(static_cast<std::size_t>(count) * (recordLength - 1));
  t.deleted_.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    std::string_view rec = b.substr(headerLength + static_cast<std::size_t>(i) * recordLength, recordLength);
    // Only '*' marks a deleted record; any other flag byte counts as live.
    bool del = rec[0] == '*';
    t.deleted_.push_back(del);
    if (del) ++t.deletedCount_;
    t.data_.append(rec.substr(1));
  }
  t.prepareFields();
  return t;
}

// ---------------------------------------------------------------------------
// Writing files

void Table::setUpdateDate(int year, int month, int day) {
  // The header keeps the year as an offset from 1900 in one byte, hence 1900 to 2155. The day is
  // not checked against its month.
  if (year < 1900 || year > 2155 || month < 1 || month > 12 || day < 1 || day > 31)
    throw std::invalid_argument(name_ + ": fecha de la última modificación no válida");
  year_ = year;
  month_ = month;
  day_ = day;
}

void Table::serializeTo(const std::function<void(std::string_view)>& put) const {
  if (level_ == Level::Foreign)
    throw DbfError(name_ + ": una tabla de este formato se puede leer pero no escribir");
  int y = year_, m = month_, d = day_;
  // A year of 0 means no date was set, so today's local date is written.
  if (y == 0) {
    const std::tm tm = text::AhoraLocal();
    y = tm.tm_year + 1900;
    m = tm.tm_mon + 1;
    d = tm.tm_mday;
  }
  const bool level7 = level_ == Level::DBase7;
  const std::size_t n = fields_.size();
  const std::size_t headerSize = level7 ? kHeader7 : kHeader3;
  const std::size_t descSize = level7 ? kDescriptor7 : kDescriptor3;
  const std::size_t headerLength = headerSize + descSize * n + 1;
  const std::size_t recordWidth = static_cast<std::size_t>(recordLength_) - 1;

  std::string out(headerLength, '\0');
  // The capacity is reserved once, for the whole header or for a block plus one record, its flag
  // and the end mark; the record pieces below then reuse this string.
  out.reserve(std::max(headerLength, kBlock + recordWidth + 2));
  out[0] = static_cast<char>(level7 ? 0x04 : 0x03);
  // The clamp keeps the stored byte within 0 to 255.
  out[1] = static_cast<char>(std::clamp(y, 1900, 2155) - 1900);
  out[2] = static_cast<char>(m);
  out[3] = static_cast<char>(d);
  // The count includes deleted records, which are written with their '*' flag.
  putU32(out, 4, recordCount());
  putU16(out, 8, static_cast<unsigned>(headerLength));
  putU16(out, 10, static_cast<unsigned>(recordLength_));
  if (level7) {
    out[29] = static_cast<char>(kDriverAnsi7);
    std::memcpy(&out[32], kDriverName7, std::strlen(kDriverName7));
  } else {
    out[29] = static_cast<char>(kDriverAnsi3);
  }
  for (std::size_t i = 0; i < n; ++i) {
    const Field& f = fields_[i];
    const std::size_t at = headerSize + i * descSize;
    const std::size_t nameMax = level7 ? kName7 : kMaxName3;
    // A dBase III name is cut to 10 bytes and a level 7 name to 32. The rest of the name area
    // stays zero from the initial fill.
    std::memcpy(&out[at], f.name.data(), std::min(f.name.size(), nameMax));
    out[at + (level7 ? 32 : 11)] = f.type;
    // Only a Foreign table can have a width over 255, and it was refused above, so the width fits
    // its byte.
    out[at + (level7 ? 33 : 16)] = static_cast<char>(f.width);
    out[at + (level7 ? 34 : 17)] = static_cast<char>(f.decimals);
  }
  out[headerLength - 1] = static_cast<char>(kTerminator);
  // The records follow a block at a time, each with its flag; the end-of-file
  // mark closes the last block.
  put(out);
  // At least one record goes in each piece, even when a record is longer than kBlock.
  const std::size_t porBloque = std::max<std::size_t>(1, kBlock / (recordWidth + 1));
  RecNo r = 0;
  // A do-while, so an empty table still sends one piece holding just the end-of-file mark.
  do {
    out.clear();
    const RecNo hasta = static_cast<RecNo>(std::min<std::size_t>(recordCount(), r + porBloque));
    for (; r < hasta; ++r) {
      // Here `r` counts from 0, which matches the index into deleted_ and data_.
      out += deleted_[r] ? '*' : ' ';
      out.append(data_, static_cast<std::size_t>(r) * recordWidth, recordWidth);
    }
    if (r == recordCount()) out += static_cast<char>(kEndOfFile);
    put(out);
  } while (r < recordCount());
}

std::string Table::serialize() const {
  std::string out;
  // The reserve uses the level 7 sizes, which are at least those of dBase III, so one allocation
  // is enough at either level.
  out.reserve(static_cast<std::size_t>(kHeader7) + kDescriptor7 * fields_.size() + 1 +
              deleted_.size() * static_cast<std::size_t>(recordLength_) + 1);
  serializeTo([&](std::string_view piece) { out.append(piece); });
  return out;
}

// The whole image is built in memory before writeAtomically gets it.
void Table::writeFile(const std::filesystem::path& path) const { io::writeAtomically(path, serialize()); }

// ---------------------------------------------------------------------------
// Fields and rows

int Table::fieldIndex(std::string_view name) const {
  // The working tables have a dozen fields or so, named on every access: a
  // look along the list beats hashing the name.
  if (fields_.size() <= 24) {
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      const std::string& n = fields_[i].name;
      // The length and first-character tests reject most names before memcmp. The empty-name guard
      // keeps name[0] from being read on an empty view.
      if (n.size() == name.size() && (name.empty() || n[0] == name[0]) &&
          std::memcmp(n.data(), name.data(), name.size()) == 0)
        return static_cast<int>(i);
    }
    return -1;
  }
  // byName_ is ordered by std::string's `<`, which compares the same way as this string_view
  // comparison, so lower_bound is valid.
  auto it = std::lower_bound(byName_.begin(), byName_.end(), name,
                             [](const std::pair<std::string, int>& e, std::string_view n) { return e.first < n; });
  return it != byName_.end() && it->first == name ? it->second : -1;
}

int Table::requireField(std::string_view name) const {
  int i = fieldIndex(name);
  if (i < 0) throw DbfError(name_ + ": no existe el campo " + text::cp1252ToUtf8(name));
  return i;
}

void Table::rowOutOfRange(RecNo r) const {
  throw std::out_of_range(name_ + ": el registro " + std::to_string(r) + " no está entre 1 y " +
                          std::to_string(recordCount()));
}

bool Table::isDeleted(RecNo r) const {
  checkRow(r);
  // Record numbers count from 1; deleted_ counts from 0.
  return deleted_[r - 1];
}

// Binary fields of level 7 tables are big-endian.
bool Table::binaryBigEndian() const { return isLevel7(version_); }

std::string_view Table::raw(RecNo r, int field) const {
  checkRow(r);
  // fields_.at throws std::out_of_range for a field index outside the table.
  const Field& f = fields_.at(static_cast<std::size_t>(field));
  // Row 3 of a 17-byte record, at field offset 11, starts at 2 * 16 + 11 = 43 in data_.
  const std::size_t at = static_cast<std::size_t>(r - 1) * (recordLength_ - 1) + f.offset;
  return std::string_view(data_).substr(at, static_cast<std::size_t>(f.width));
}

char* Table::rawMut(RecNo r, int field) {
  checkRow(r);
  const Field& f = fields_.at(static_cast<std::size_t>(field));
  // The pointer stays valid only until data_ next grows or shrinks.
  return data_.data() + static_cast<std::size_t>(r - 1) * (recordLength_ - 1) + f.offset;
}

RecNo Table::append() { return appendRecord(blank_, 0); }

RecNo Table::appendCopy(RecNo from) {
  checkRow(from);
  // The source is the start of row `from` inside data_ itself.
  return appendRecord(data_, static_cast<std::size_t>(from - 1) * (static_cast<std::size_t>(recordLength_) - 1));
}

RecNo Table::appendRecord(const std::string& source, std::size_t at) {
  // RecNo is 32 bits, so the table is full when the highest number is in use.
  if (recordCount() == std::numeric_limits<RecNo>::max()) throw DbfError(name_ + ": la tabla está llena");
  // `source` may be data_ itself: append copes with that.
  data_.append(source, at, static_cast<std::size_t>(recordLength_) - 1);
  deleted_.push_back(false);
  const RecNo r = recordCount();
  // The indexes hear of the row only after it exists, so they can read its values.
  if (indexes_) indexes_->appended(*this, r);
  return r;
}

void Table::reserve(RecNo rows) {
  data_.reserve(static_cast<std::size_t>(rows) * (static_cast<std::size_t>(recordLength_) - 1));
  deleted_.reserve(rows);
}

void Table::remove(RecNo r) {
  checkRow(r);
  // Removing a deleted row again changes nothing, so deletedCount_ counts each row once.
  if (deleted_[r - 1]) return;
  // The indexes are told while the row still counts as live.
  if (indexes_) indexes_->removing(*this, r);
  deleted_[r - 1] = true;
  ++deletedCount_;
}

void Table::remove(const std::vector<RecNo>& rows) {
  // Every number is checked first, so a bad one throws before any row is marked.
  for (RecNo r : rows) checkRow(r);
  // The indexes get the number of entries in `rows`, repeats included.
  if (indexes_) indexes_->removingMany(rows.size());
  for (RecNo r : rows) remove(r);
}

void Table::pack() {
  // With nothing deleted, the table and its indexes stay as they are.
  if (deletedCount_ == 0) return;
  // The kept rows slide down in place, in order.
  const std::size_t w = static_cast<std::size_t>(recordLength_) - 1;
  std::size_t to = 0;
  for (std::size_t i = 0; i < deleted_.size(); ++i) {
    if (deleted_[i]) continue;
    // memmove, because a kept row may overlap the place it slides into. A row already in place is
    // not copied.
    if (to != i * w) std::memmove(&data_[to], &data_[i * w], w);
    to += w;
  }
  data_.resize(to);
  const RecNo live = liveCount();
  // Every remaining row is live; live is counted before the flags are reset.
  deleted_.assign(live, false);
  deletedCount_ = 0;
  // Record numbers changed: the indexes are built again when next needed.
  indexes_.reset();
}

// ---------------------------------------------------------------------------
// Reading values

std::string Table::getText(RecNo r, int field) const {
  // Each getter decodes the raw bytes by the field's kind and byte order, as dbf_codecs defines
  // them.
  return codec::textOf(kinds_[static_cast<std::size_t>(field)], raw(r, field), binaryBigEndian());
}

double Table::getFloat(RecNo r, int field) const {
  return codec::floatOf(kinds_[static_cast<std::size_t>(field)], raw(r, field), binaryBigEndian());
}

long long Table::getInteger(RecNo r, int field) const {
  return codec::integerOf(kinds_[static_cast<std::size_t>(field)], raw(r, field), binaryBigEndian());
}

bool Table::getLogical(RecNo r, int field) const {
  return codec::logicalOf(kinds_[static_cast<std::size_t>(field)], raw(r, field), binaryBigEndian());
}

// ---------------------------------------------------------------------------
// Writing values

namespace {

std::string fieldLabel(const std::string& table, RecNo r, const Field& f) {
  // Row 3 of table ALUMNOS, field EDAD of type N, width 6 and 2 decimals, reads "ALUMNOS, fila 3,
  // campo EDAD (N 6,2)". The ",2" appears only when there are decimals.
  std::string s = table + ", fila " + std::to_string(r) + ", campo " + text::cp1252ToUtf8(f.name) + " (" + f.type +
                  " " + std::to_string(f.width);
  if (f.decimals) s += "," + std::to_string(f.decimals);
  return s + ")";
}

}  // namespace

std::string_view Table::textView(RecNo r, int field) const {
  std::string_view v = raw(r, field);
  if (kinds_[static_cast<std::size_t>(field)] != Kind::Text)
    throw DbfError(fieldLabel(name_, r, fields_[static_cast<std::size_t>(field)]) + ": no es un campo de texto");
  // Character fields are returned as stored, less their trailing blanks, as a view into data_.
  return storedText(v);
}

std::string_view Table::readText(RecNo r, int field, std::string& buffer) const {
  std::string_view v = raw(r, field);
  const Kind k = kinds_[static_cast<std::size_t>(field)];
  if (k == Kind::Text) return storedText(v);
  // Other kinds are decoded into `buffer`, and the view points there.
  buffer = codec::textOf(k, v, binaryBigEndian());
  return buffer;
}

void Table::setText(RecNo r, int field, std::string_view value) {
  checkRow(r);
  const Field& f = fields_.at(static_cast<std::size_t>(field));
  // Numbers are parsed and go through setFloat. Logicals take a single true or false character.
  // Text and memo references are stored as given, and any other kind is refused.
  switch (kinds_[static_cast<std::size_t>(field)]) {
    case Kind::Numeric: {
      std::string_view t = trimBlanks(value);
      // Blank text breaks out of the switch, so putField blanks the whole field.
      if (t.empty()) break;
      auto d = codec::parseDouble(t);
      if (!d) throw DbfError(fieldLabel(name_, r, f) + ": \"" + text::cp1252ToUtf8(value) + "\" no es un número");
      setFloat(r, field, *d);
      return;
    }
    case Kind::Logical: {
      std::string_view t = trimBlanks(value);
      if (t.empty()) break;
      if (t.size() == 1 && (codec::isTrue(t[0]) || codec::isFalse(t[0]))) {
        setLogical(r, field, codec::isTrue(t[0]));
        return;
      }
      throw DbfError(fieldLabel(name_, r, f) + ": \"" + text::cp1252ToUtf8(value) + "\" no es un valor lógico");
    }
    case Kind::Text:
    case Kind::MemoRef:
      break;
    default:
      throw DbfError(fieldLabel(name_, r, f) + ": este tipo de campo no se escribe");
  }
  putField(r, field, value, false);
}

void Table::putField(RecNo r, int field, std::string_view text, bool right) {
  char* p = rawMut(r, field);
  const std::size_t w = static_cast<std::size_t>(fields_[static_cast<std::size_t>(field)].width);
  const std::size_t n = std::min(text.size(), w);
  // Numbers are right-aligned: "42" in width 5 becomes "   42".
  char* at = right ? p + (w - n) : p;
  char* blanks = right ? p : p + n;
  // Steps often write a field again with what it holds: then nothing moves
  // in the indexes. (An empty view may have no data at all.) Without indexes
  // there is nothing to spare.
  if (indexes_ && (n == 0 || std::memcmp(at, text.data(), n) == 0) &&
      std::all_of(blanks, blanks + (w - n), [](char c) { return c == ' '; }))
    return;
  if (n > 0) std::memcpy(at, text.data(), n);
  std::memset(blanks, ' ', w - n);
  // Edits to deleted rows are not passed on, since the indexes hold only live rows.
  if (indexes_ && !deleted_[r - 1]) indexes_->edited(*this, r, field);
}

void Table::setFloat(RecNo r, int field, double value) {
  checkRow(r);
  const Field& f = fields_.at(static_cast<std::size_t>(field));
  if (kinds_[static_cast<std::size_t>(field)] != Kind::Numeric)
    throw DbfError(fieldLabel(name_, r, f) + ": no es un campo numérico");
  // NaN and infinities are refused before any text is made.
  if (!std::isfinite(value)) throw DbfError(fieldLabel(name_, r, f) + ": el valor no es un número finito");
  std::string text = codec::fixedText(value, f.decimals);
  // A value whose fixed-point text is wider than the field is refused instead of cut.
  if (text.size() > static_cast<std::size_t>(f.width))
    throw DbfError(fieldLabel(name_, r, f) + ": el valor " + codec::shortestText(value) + " no cabe");
  putField(r, field, text, true);
}

void Table::setInteger(RecNo r, int field, long long value) {
  checkRow(r);
  const Field& f = fields_.at(static_cast<std::size_t>(field));
  if (kinds_[static_cast<std::size_t>(field)] != Kind::Numeric)
    throw DbfError(fieldLabel(name_, r, f) + ": no es un campo numérico");
  // The text follows the field's decimals, so a field with decimals can take an integer too.
  std::string text = codec::integerText(value, f.decimals);
  if (text.size() > static_cast<std::size_t>(f.width))
    throw DbfError(fieldLabel(name_, r, f) + ": el valor " + std::to_string(value) + " no cabe");
  putField(r, field, text, true);
}

void Table::setLogical(RecNo r, int field, bool value) {
  checkRow(r);
  const Field& f = fields_.at(static_cast<std::size_t>(field));
  if (f.type != 'L') throw DbfError(fieldLabel(name_, r, f) + ": no es un campo lógico");
  char* p = rawMut(r, field);
  // Writing the value already there touches neither the record nor the indexes.
  if (*p == (value ? 'T' : 'F')) return;
  *p = value ? 'T' : 'F';
  if (indexes_ && !deleted_[r - 1]) indexes_->edited(*this, r, field);
}

// ---------------------------------------------------------------------------
// Locate (tables/dbf_index.cpp)

std::optional<RecNo> Table::locate(std::string_view key, const std::string_view* values, std::size_t count) const {
  // The indexes are made on first use; indexes_ is mutable so a const locate can build them.
  if (!indexes_) indexes_ = std::make_unique<Indexes>(fields_.size());
  return indexes_->locate(*this, key, values, count);
}

}  // namespace zi::dbf
