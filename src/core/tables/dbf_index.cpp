#include "tables/dbf_index.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "tables/dbf_codecs.h"
#include "text/cp1252.h"

namespace zi::dbf {

namespace {

// A 64-bit hash over the parts of a key, eight bytes at a time (after
// MurmurHash64A); each part's tail goes in with its length, so that lists of
// parts that only split the same bytes differently hash apart.
class KeyHash {
 public:
  void add(std::string_view part) {
    const char* p = part.data();
    std::size_t n = part.size();
    for (; n >= 8; p += 8, n -= 8) {
      std::uint64_t k;
      std::memcpy(&k, p, 8);
      mix(k);
    }
    std::uint64_t tail = static_cast<std::uint64_t>(part.size() & 0xFF) << 56;
    if (n >= 4) {
      // Two words of four that overlap when n < 8: each byte lands in its own
      // place either way.
      std::uint32_t a, b;
      std::memcpy(&a, p, 4);
      std::memcpy(&b, p + n - 4, 4);
      tail |= a | (static_cast<std::uint64_t>(b) << (8 * (n - 4)));
    } else {
      for (std::size_t i = 0; i < n; ++i)
        tail |= static_cast<std::uint64_t>(static_cast<unsigned char>(p[i])) << (8 * i);
    }
    mix(tail);
  }
  std::uint32_t value() const {
    std::uint64_t h = h_;
    h ^= h >> 47;
    h *= kM;
    h ^= h >> 47;
    return static_cast<std::uint32_t>(h ^ (h >> 32));
  }

 private:
  static constexpr std::uint64_t kM = 0xC6A4A7935BD1E995ULL;
  void mix(std::uint64_t k) {
    k *= kM;
    k ^= k >> 47;
    k *= kM;
    h_ ^= k;
    h_ *= kM;
  }
  std::uint64_t h_ = 0x9E3779B97F4A7C15ULL;
};

}  // namespace

Table::Indexes::Indexes(std::size_t fieldCount) : ofField_(fieldCount) {}

Table::Indexes::~Indexes() = default;

// ---------------------------------------------------------------------------
// Keys

std::string_view Table::Indexes::keyPart(const Table& t, const Index& ix, std::size_t i, const char* record,
                                         RecNo r, std::string& buffer) {
  // Text, by far the most common, is taken as it stands, without a copy.
  const Field& f = t.fields_[static_cast<std::size_t>(ix.fields[i])];
  if (ix.text[i]) return codec::storedText(std::string_view(record + f.offset, static_cast<std::size_t>(f.width)));
  buffer = t.getText(r, ix.fields[i]);
  return buffer;
}

std::uint32_t Table::Indexes::keyOf(const Table& t, const Index& ix, RecNo r) {
  t.checkRow(r);
  const char* record = t.data_.data() + static_cast<std::size_t>(r - 1) * (t.recordLength_ - 1);
  KeyHash h;
  std::string buffer;
  for (std::size_t i = 0; i < ix.fields.size(); ++i) h.add(keyPart(t, ix, i, record, r, buffer));
  return h.value();
}

bool Table::Indexes::keyIs(const Table& t, const Index& ix, RecNo r, const std::string_view* values) {
  t.checkRow(r);
  const char* record = t.data_.data() + static_cast<std::size_t>(r - 1) * (t.recordLength_ - 1);
  std::string buffer;
  for (std::size_t i = 0; i < ix.fields.size(); ++i)
    if (keyPart(t, ix, i, record, r, buffer) != values[i]) return false;
  return true;
}

// ---------------------------------------------------------------------------
// Rows by hash

std::size_t Table::Indexes::Index::slotOf(std::uint32_t h) const {
  const std::size_t mask = slots.size() - 1;
  std::size_t i = static_cast<std::size_t>(h) & mask;
  while (slots[i].first != 0 && slots[i].hash != h) i = (i + 1) & mask;
  return i;
}

void Table::Indexes::Index::resize(std::size_t capacity) {
  std::vector<Slot> old = std::move(slots);
  slots.assign(capacity, Slot{});
  for (const Slot& s : old)
    if (s.first != 0) slots[slotOf(s.hash)] = s;
}

RecNo Table::Indexes::Index::before(const Table& t, const Slot& s, RecNo r) const {
  if (s.first == 0 || s.first >= r) return 0;
  if (s.last < r) return s.last;
  // Along the chain from its start, and back from r through the table, in
  // turn. A row before r belongs to the chain when it is live and indexed
  // under the same hash; every live row but r is indexed.
  RecNo along = s.first;
  RecNo back = r - 1;
  for (;;) {
    const RecNo n = next[along];
    if (n == 0 || n >= r) return along;
    along = n;
    if (back > along) {
      if (hashOf[back] == s.hash && !t.deleted_[back - 1]) return back;
      --back;
    }
  }
}

void Table::Indexes::Index::link(const Table& t, RecNo r, std::uint32_t h) {
  if (4 * (used + 1) > 3 * slots.size()) resize(2 * slots.size());
  hashOf[r] = h;
  Slot& s = slots[slotOf(h)];
  if (s.first == 0) {
    s = Slot{h, r, r};
    next[r] = 0;
    ++used;
  } else if (r > s.last) {
    next[s.last] = r;
    next[r] = 0;
    s.last = r;
  } else if (r < s.first) {
    next[r] = s.first;
    s.first = r;
  } else {
    const RecNo p = before(t, s, r);
    next[r] = next[p];
    next[p] = r;
  }
}

void Table::Indexes::Index::unlink(const Table& t, RecNo r) {
  std::size_t i = slotOf(hashOf[r]);
  Slot& s = slots[i];
  if (s.first == 0) return;
  if (s.first != r) {
    const RecNo p = before(t, s, r);
    if (next[p] != r) return;  // not in the chain (cannot happen)
    next[p] = next[r];
    if (s.last == r) s.last = p;
    next[r] = 0;
    return;
  }
  s.first = next[r];
  next[r] = 0;
  if (s.first != 0) return;
  // The slot is free again: the slots after it that would no longer be
  // reached from their own place move back into it, one by one.
  s = Slot{};
  --used;
  const std::size_t mask = slots.size() - 1;
  for (std::size_t j = (i + 1) & mask; slots[j].first != 0; j = (j + 1) & mask) {
    const std::size_t home = static_cast<std::size_t>(slots[j].hash) & mask;
    const bool reachable = i <= j ? (home > i && home <= j) : (home > i || home <= j);
    if (reachable) continue;
    slots[i] = slots[j];
    slots[j] = Slot{};
    i = j;
  }
}

// ---------------------------------------------------------------------------
// The indexes of a table

Table::Indexes::Index& Table::Indexes::prepare(const Table& t, std::string_view key, std::size_t count) {
  auto ix = std::make_unique<Index>();
  ix->key = std::string(key);
  std::size_t start = 0;
  for (;;) {
    std::size_t semi = key.find(';', start);
    std::string_view name = key.substr(start, semi == std::string_view::npos ? std::string_view::npos : semi - start);
    int f = t.fieldIndex(name);
    if (f < 0) throw DbfError(t.name_ + ": no existe el campo " + text::cp1252ToUtf8(name) + " (búsqueda por " +
                                text::cp1252ToUtf8(key) + ")");
    ix->fields.push_back(f);
    ix->text.push_back(t.kinds_[static_cast<std::size_t>(f)] == Kind::Text);
    if (semi == std::string_view::npos) break;
    start = semi + 1;
  }
  if (count != ix->fields.size())
    throw std::invalid_argument(t.name_ + ": la búsqueda por " + text::cp1252ToUtf8(key) + " necesita " +
                                std::to_string(ix->fields.size()) + " valores, no " + std::to_string(count));
  // An index whose key starts this one and holds few rows per key answers
  // it as well, with nothing more to keep up to date.
  for (const auto& p : indexes_) {
    if (p->via || p->fields.size() >= ix->fields.size() || 2 * p->used < p->built) continue;
    if (std::equal(p->fields.begin(), p->fields.end(), ix->fields.begin())) {
      ix->via = p.get();
      break;
    }
  }
  indexes_.push_back(std::move(ix));
  Index& made = *indexes_.back();
  if (!made.via) fill(t, made);
  return made;
}

void Table::Indexes::fill(const Table& t, Index& target) {
  Index* ix = &target;
  ix->via = nullptr;
  // The hashes first, in file order; then the slots, sized for as many
  // keys as a sample of the rows suggests (for a key shared by many rows, a
  // table sized by the rows would be mostly empty memory), and every row at
  // the end of its chain. Neighbouring rows often share a key (the rows of
  // one group, of one teacher): the slot of the row before is tried first.
  const RecNo n = t.recordCount();
  ix->built = t.liveCount();
  ix->hashOf.assign(static_cast<std::size_t>(n) + 1, 0);
  ix->next.assign(static_cast<std::size_t>(n) + 1, 0);
  for (RecNo r = 1; r <= n; ++r)
    if (!t.deleted_[r - 1]) ix->hashOf[r] = keyOf(t, *ix, r);
  constexpr RecNo kSample = 512;
  std::vector<std::uint32_t> sample;
  const RecNo stride = std::max<RecNo>(1, n / kSample);
  for (RecNo r = 1; r <= n; r += stride)
    if (!t.deleted_[r - 1]) sample.push_back(ix->hashOf[r]);
  std::sort(sample.begin(), sample.end());
  const std::size_t distinct = static_cast<std::size_t>(std::unique(sample.begin(), sample.end()) - sample.begin());
  const std::size_t keys = sample.empty() ? 0 : ix->built * distinct / sample.size();
  std::size_t capacity = 16;
  while (3 * capacity < 4 * keys) capacity *= 2;
  ix->slots.assign(capacity, Index::Slot{});
  std::size_t previous = capacity;  // the slot of the row before, while valid
  for (RecNo r = 1; r <= n; ++r) {
    if (t.deleted_[r - 1]) continue;
    const std::uint32_t h = ix->hashOf[r];
    if (previous < ix->slots.size() && ix->slots[previous].hash == h) {
      Index::Slot& s = ix->slots[previous];
      ix->next[s.last] = r;
      s.last = r;
      continue;
    }
    if (4 * (ix->used + 1) > 3 * ix->slots.size()) ix->resize(2 * ix->slots.size());
    previous = ix->slotOf(h);
    Index::Slot& s = ix->slots[previous];
    if (s.first == 0) {
      s = Index::Slot{h, r, r};
      ++ix->used;
    } else {
      ix->next[s.last] = r;
      s.last = r;
    }
  }
  std::vector<int> own = ix->fields;
  std::sort(own.begin(), own.end());
  own.erase(std::unique(own.begin(), own.end()), own.end());
  for (int f : own) ofField_[static_cast<std::size_t>(f)].push_back(ix);
}

void Table::Indexes::drop(std::size_t i) {
  Index* ix = indexes_[i].get();
  for (auto& lista : ofField_) lista.erase(std::remove(lista.begin(), lista.end(), ix), lista.end());
  indexes_.erase(indexes_.begin() + static_cast<std::ptrdiff_t>(i));
  // The keys it answered for go with it (they come after it).
  std::erase_if(indexes_, [ix](const std::unique_ptr<Index>& d) { return d->via == ix; });
}

std::optional<RecNo> Table::Indexes::locate(const Table& t, std::string_view key, const std::string_view* values,
                                            std::size_t count) {
  Index* found = nullptr;
  for (const auto& ix : indexes_)
    if (ix->key == key) {
      found = ix.get();
      break;
    }
  Index& ix = found ? *found : prepare(t, key, count);
  if (count != ix.fields.size())
    throw std::invalid_argument(t.name_ + ": la búsqueda por " + text::cp1252ToUtf8(key) + " necesita " +
                                std::to_string(ix.fields.size()) + " valores, no " + std::to_string(count));
  if (ix.via) {
    // Along the chain of the values' first fields in the shorter key's
    // index; should it prove long, this key gets an index of its own.
    const Index& p = *ix.via;
    KeyHash h;
    for (std::size_t i = 0; i < p.fields.size(); ++i) h.add(values[i]);
    const Index::Slot& s = p.slots[p.slotOf(h.value())];
    int steps = 0;
    RecNo r = s.first;
    for (; r != 0 && steps < kWalk; r = p.next[r], ++steps)
      if (keyIs(t, ix, r, values)) return r;
    if (r == 0) return std::nullopt;
    fill(t, ix);
  }
  KeyHash h;
  for (std::size_t i = 0; i < count; ++i) h.add(values[i]);
  const std::uint32_t hash = h.value();
  const Index::Slot& s = ix.slots[ix.slotOf(hash)];
  for (RecNo r = s.first; r != 0; r = ix.next[r])
    if (keyIs(t, ix, r, values)) return r;
  return std::nullopt;
}

void Table::Indexes::appended(const Table& t, RecNo r) {
  for (auto& ix : indexes_) {
    if (ix->via) continue;
    ix->hashOf.push_back(0);
    ix->next.push_back(0);
    ix->link(t, r, keyOf(t, *ix, r));
  }
}

void Table::Indexes::edited(const Table& t, RecNo r, int field) {
  for (Index* ix : ofField_[static_cast<std::size_t>(field)]) {
    const std::uint32_t h = keyOf(t, *ix, r);
    if (h == ix->hashOf[r]) continue;  // the same chain
    ix->unlink(t, r);
    ix->link(t, r, h);
  }
}

void Table::Indexes::removing(const Table& t, RecNo r) {
  for (std::size_t i = 0; i < indexes_.size();) {
    Index& ix = *indexes_[i];
    if (ix.via) {
      ++i;
      continue;
    }
    // Once a quarter of the rows it was built on are gone (as when a step
    // deletes rows by the thousand before packing), an index is dropped, to
    // be built again if it is asked for: cheaper than keeping it right.
    if (++ix.removed > ix.built / 4 + 16) {
      drop(i);
      continue;
    }
    ix.unlink(t, r);
    ++i;
  }
}

void Table::Indexes::removingMany(std::size_t rows) {
  // An index that this many deletions would drop part way (see above) goes
  // first, instead of being kept right row by row until then.
  for (std::size_t i = 0; i < indexes_.size();) {
    const Index& ix = *indexes_[i];
    if (!ix.via && ix.removed + rows > ix.built / 4 + 16) drop(i);
    else ++i;
  }
}

}  // namespace zi::dbf
