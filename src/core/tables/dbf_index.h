// The locate indexes of a dBase table. Private to the engine
// (tables/dbf.cpp).
//
// A table makes its Indexes on the first locate and keeps one index per key
// ("CLAVE", "CGRUP;CPROF", ...) asked for, built whole on the first look-up by
// that key; or, for a key that extends one already indexed with few rows per
// key ("CLAVE;CPROF" after "CLAVE"), answered from that index, until a
// look-up finds too many rows under the shorter key. An index holds every live row under the hash of its key (the
// parts of the key as locate compares them); a look-up compares the real
// values, so rows whose keys merely share a hash are told apart. The table
// tells its indexes of every change to its rows: appending, editing a field,
// deleting; packing renumbers the rows, and the table then drops its Indexes
// whole.
//
// An index is dropped once a quarter of the rows it was built on have been
// deleted since (deleting rows by the thousand before packing is cheaper
// without it), to be built again on the next look-up by its key.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tables/dbf.h"

namespace zi::dbf {

class Table::Indexes {
 public:
  explicit Indexes(std::size_t fieldCount);
  ~Indexes();

  // The first live row of `t`, in file order, whose key `key` (field names
  // joined by ";") is `values`; builds the index by that key first if there
  // is none. An unknown field is a DbfError; a count of values other than the
  // key's fields std::invalid_argument.
  std::optional<RecNo> locate(const Table& t, std::string_view key, const std::string_view* values,
                              std::size_t count);

  // Row r has just been appended.
  void appended(const Table& t, RecNo r);
  // Row r (live) has just changed in `field`.
  void edited(const Table& t, RecNo r, int field);
  // Row r (live) is about to be marked deleted.
  void removing(const Table& t, RecNo r);
  // `rows` rows are about to be deleted: the indexes they would drop go now.
  void removingMany(std::size_t rows);

 private:
  // One key's index. The rows under one hash form a chain in ascending order
  // (`next`), reached from their slot in an open-addressing table (linear
  // probing, a power of two slots, at most three quarters taken; a slot
  // whose first row is 0 is free) that also knows the chain's last row.
  //
  // So building an index, and appending rows, only ever adds at the end of a
  // chain, however many rows share a key, with no memory per key beyond its
  // slot. A row put in or taken out elsewhere needs the row before it in its
  // chain: that is looked for both along the chain from its start and among
  // the rows just before it in the table, a step of each in turn, so that
  // the search costs no more than the shorter of the two, whether the key is
  // shared by thousands of rows or by few far apart.
  struct Index {
    struct Slot {
      std::uint32_t hash = 0;
      RecNo first = 0;
      RecNo last = 0;
    };

    std::string key;
    std::vector<int> fields;
    std::vector<char> text;            // per field: compared as stored text (no getText)
    std::vector<Slot> slots;
    std::size_t used = 0;              // slots taken
    std::vector<std::uint32_t> hashOf;  // per row, from 1: the hash it is indexed under
    std::vector<RecNo> next;           // per row: the next one in its chain, or 0
    RecNo built = 0;                   // live rows when built
    RecNo removed = 0;                 // rows deleted since
    // Instead of rows of its own: the index of a shorter key that starts
    // this one, whose rows with the same first values are few.
    Index* via = nullptr;

    std::size_t slotOf(std::uint32_t h) const;  // where h is, or the free slot it would take
    void resize(std::size_t capacity);  // a power of two
    // Puts live row r in the chain of hash h / takes it out of its chain.
    void link(const Table& t, RecNo r, std::uint32_t h);
    void unlink(const Table& t, RecNo r);
    // The last row before r in the chain of slot s (r itself left out), or 0.
    RecNo before(const Table& t, const Slot& s, RecNo r) const;
  };

  // The hash of row r's key, and whether its key is `values`.
  static std::uint32_t keyOf(const Table& t, const Index& ix, RecNo r);
  static bool keyIs(const Table& t, const Index& ix, RecNo r, const std::string_view* values);
  // The key field as locate compares it: the stored text for text fields
  // (a view of the record), else getText (in `buffer`).
  static std::string_view keyPart(const Table& t, const Index& ix, std::size_t i, const char* record, RecNo r,
                                  std::string& buffer);
  // The index by `key`: answered by an index of a shorter key that starts it
  // when there is one with few rows per key, else built.
  Index& prepare(const Table& t, std::string_view key, std::size_t count);
  void fill(const Table& t, Index& ix);  // builds its rows
  void drop(std::size_t i);  // forgets indexes_[i], and those answered through it
  // Rows looked at through a shorter key's index before this key gets its own.
  static constexpr int kWalk = 16;

  std::vector<std::unique_ptr<Index>> indexes_;
  std::vector<std::vector<Index*>> ofField_;  // the indexes each field is part of
};

}  // namespace zi::dbf
