// The locate indexes of a dBase table. Private to the engine
// (tables/dbf.cpp).
//
// A table makes its Indexes on the first locate and keeps one index per key
// ("CLAVE", "CGRUP;CPROF", ...) asked for. An index holds every live row by
// the hash of its key (the parts of the key as locate compares them); a
// look-up compares the real values, so rows whose keys merely share a hash are
// told apart. The table tells its indexes of every change to its rows:
// appending, editing a field, deleting; packing renumbers the rows, and the
// table then drops its Indexes whole.
//
// An index is dropped once a quarter of the rows it was built on have been
// deleted since (deleting rows by the thousand before packing is cheaper
// without it), to be built again on the next look-up by its key.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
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
  // Row r (live) is about to change in `field`, and has just changed.
  void beforeEdit(const Table& t, RecNo r, int field);
  void afterEdit(const Table& t, RecNo r, int field);
  // Row r (live) is about to be marked deleted.
  void removing(const Table& t, RecNo r);
  // `rows` rows are about to be deleted: the indexes they would drop go now.
  void removingMany(std::size_t rows);

 private:
  // The rows after the first under one hash, ascending: a sorted list while
  // they are few, a set once they are many, so that neither building an index
  // over thousands of equal keys nor editing among them costs much.
  class MoreRows {
   public:
    bool empty() const { return many_ ? many_->empty() : few_.empty(); }
    void insert(RecNo r);
    void erase(RecNo r);
    RecNo takeFirst();  // removes and returns the lowest; not on an empty one
    // Visits the rows in ascending order until `f` returns true; returns that row, or 0.
    template <class F>
    RecNo findIf(F f) const {
      if (many_) {
        for (RecNo r : *many_)
          if (f(r)) return r;
      } else {
        for (RecNo r : few_)
          if (f(r)) return r;
      }
      return 0;
    }

   private:
    static constexpr std::size_t kFew = 64;
    std::vector<RecNo> few_;
    std::unique_ptr<std::set<RecNo>> many_;
  };

  // Rows by key hash: open addressing with linear probing over a table of a
  // power of two slots, at most half of them taken; a slot whose first row is
  // 0 is free. The live rows whose keys share one hash are kept in ascending
  // order: nearly every key has a single row, held in its slot; a MoreRows is
  // made only for a second one.
  class HashRows {
   public:
    void reserve(std::size_t n);
    // The first row under hash h (0 when none); `more` gets the rows after
    // it, or nullptr.
    RecNo find(std::uint64_t h, const MoreRows** more) const;
    void insert(std::uint64_t h, RecNo r);
    void erase(std::uint64_t h, RecNo r);  // the slot goes with its last row

   private:
    struct Slot {
      std::uint64_t hash = 0;
      RecNo first = 0;
      std::uint32_t more = 0;  // 1 + the place of the further rows in more_, or 0
    };
    std::size_t slotOf(std::uint64_t h) const;  // where h is, or the free slot it would take
    void rehash(std::size_t capacity);
    std::vector<Slot> slots_;
    std::size_t used_ = 0;
    std::vector<MoreRows> more_;
    std::vector<std::uint32_t> freeMore_;  // places in more_ free for reuse
  };

  struct Index {
    std::string key;
    std::vector<int> fields;
    std::vector<char> text;  // per field: compared as stored text (no getText)
    HashRows rows;
    RecNo built = 0;         // live rows when built
    RecNo removed = 0;       // rows deleted since
  };

  // The hash of row r's key, and whether its key is `values`.
  static std::uint64_t keyOf(const Table& t, const Index& ix, RecNo r);
  static bool keyIs(const Table& t, const Index& ix, RecNo r, const std::string_view* values);
  // The key field as locate compares it: the stored text for text fields
  // (a view of the record), else getText (in `buffer`).
  static std::string_view keyPart(const Table& t, const Index& ix, std::size_t i, const char* record, RecNo r,
                                  std::string& buffer);
  Index& build(const Table& t, std::string_view key, std::size_t count);
  void drop(std::size_t i);  // forgets indexes_[i]

  std::vector<std::unique_ptr<Index>> indexes_;
  std::vector<std::vector<Index*>> ofField_;  // the indexes each field is part of
};

}  // namespace zi::dbf
