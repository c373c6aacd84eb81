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
  std::uint64_t value() const {
    std::uint64_t h = h_;
    h ^= h >> 47;
    h *= kM;
    h ^= h >> 47;
    return h;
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

std::uint64_t Table::Indexes::keyOf(const Table& t, const Index& ix, RecNo r) {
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

void Table::Indexes::HashRows::reserve(std::size_t n) {
  std::size_t capacity = 16;
  while (capacity < 2 * n) capacity *= 2;
  if (capacity > slots_.size()) rehash(capacity);
}

std::size_t Table::Indexes::HashRows::slotOf(std::uint64_t h) const {
  const std::size_t mask = slots_.size() - 1;
  std::size_t i = static_cast<std::size_t>(h) & mask;
  while (slots_[i].first != 0 && slots_[i].hash != h) i = (i + 1) & mask;
  return i;
}

void Table::Indexes::MoreRows::insert(RecNo r) {
  if (many_) {
    many_->insert(r);
    return;
  }
  // Rows mostly come in ascending order (an index is built, rows are
  // appended): at the end, without a search.
  if (few_.empty() || r > few_.back()) {
    few_.push_back(r);
  } else {
    auto it = std::lower_bound(few_.begin(), few_.end(), r);
    if (*it != r) few_.insert(it, r);
  }
  if (few_.size() > kFew) {
    many_ = std::make_unique<std::set<RecNo>>(few_.begin(), few_.end());
    few_.clear();
    few_.shrink_to_fit();
  }
}

void Table::Indexes::MoreRows::erase(RecNo r) {
  if (many_) {
    many_->erase(r);
    return;
  }
  auto it = std::lower_bound(few_.begin(), few_.end(), r);
  if (it != few_.end() && *it == r) few_.erase(it);
}

RecNo Table::Indexes::MoreRows::takeFirst() {
  if (many_) {
    const RecNo r = *many_->begin();
    many_->erase(many_->begin());
    return r;
  }
  const RecNo r = few_.front();
  few_.erase(few_.begin());
  return r;
}

RecNo Table::Indexes::HashRows::find(std::uint64_t h, const MoreRows** more) const {
  *more = nullptr;
  if (slots_.empty()) return 0;
  const Slot& s = slots_[slotOf(h)];
  if (s.first != 0 && s.more != 0) *more = &more_[s.more - 1];
  return s.first;
}

void Table::Indexes::HashRows::insert(std::uint64_t h, RecNo r) {
  if (2 * (used_ + 1) > slots_.size()) rehash(slots_.empty() ? 16 : 2 * slots_.size());
  Slot& s = slots_[slotOf(h)];
  if (s.first == 0) {
    s.hash = h;
    s.first = r;
    ++used_;
    return;
  }
  if (s.first == r) return;
  if (s.more == 0) {
    if (freeMore_.empty()) {
      more_.emplace_back();
      s.more = static_cast<std::uint32_t>(more_.size());
    } else {
      s.more = freeMore_.back();
      freeMore_.pop_back();
    }
  }
  if (r < s.first) std::swap(r, s.first);
  more_[s.more - 1].insert(r);
}

void Table::Indexes::HashRows::erase(std::uint64_t h, RecNo r) {
  if (slots_.empty()) return;
  std::size_t i = slotOf(h);
  Slot& s = slots_[i];
  if (s.first == 0) return;
  MoreRows* rest = s.more != 0 ? &more_[s.more - 1] : nullptr;
  if (r != s.first) {
    if (rest) rest->erase(r);
    return;
  }
  if (rest && !rest->empty()) {
    s.first = rest->takeFirst();
    return;
  }
  // The slot is free again: the slots after it that would no longer be
  // reached from their own place move back into it, one by one.
  if (s.more != 0) freeMore_.push_back(s.more);
  s = Slot{};
  --used_;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t j = (i + 1) & mask; slots_[j].first != 0; j = (j + 1) & mask) {
    const std::size_t home = static_cast<std::size_t>(slots_[j].hash) & mask;
    const bool reachable = i <= j ? (home > i && home <= j) : (home > i || home <= j);
    if (reachable) continue;
    slots_[i] = slots_[j];
    slots_[j] = Slot{};
    i = j;
  }
}

void Table::Indexes::HashRows::rehash(std::size_t capacity) {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(capacity, Slot{});
  for (const Slot& s : old)
    if (s.first != 0) slots_[slotOf(s.hash)] = s;
}

// ---------------------------------------------------------------------------
// The indexes of a table

Table::Indexes::Index& Table::Indexes::build(const Table& t, std::string_view key, std::size_t count) {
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
  ix->rows.reserve(t.liveCount());
  ix->built = t.liveCount();
  for (RecNo r = 1; r <= t.recordCount(); ++r)
    if (!t.deleted_[r - 1]) ix->rows.insert(keyOf(t, *ix, r), r);
  std::vector<int> distinct = ix->fields;
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  for (int f : distinct) ofField_[static_cast<std::size_t>(f)].push_back(ix.get());
  indexes_.push_back(std::move(ix));
  return *indexes_.back();
}

void Table::Indexes::drop(std::size_t i) {
  Index* ix = indexes_[i].get();
  for (auto& lista : ofField_) lista.erase(std::remove(lista.begin(), lista.end(), ix), lista.end());
  indexes_.erase(indexes_.begin() + static_cast<std::ptrdiff_t>(i));
}

std::optional<RecNo> Table::Indexes::locate(const Table& t, std::string_view key, const std::string_view* values,
                                            std::size_t count) {
  Index* found = nullptr;
  for (const auto& ix : indexes_)
    if (ix->key == key) {
      found = ix.get();
      break;
    }
  const Index& ix = found ? *found : build(t, key, count);
  if (count != ix.fields.size())
    throw std::invalid_argument(t.name_ + ": la búsqueda por " + text::cp1252ToUtf8(key) + " necesita " +
                                std::to_string(ix.fields.size()) + " valores, no " + std::to_string(count));
  KeyHash h;
  for (std::size_t i = 0; i < count; ++i) h.add(values[i]);
  const MoreRows* more = nullptr;
  const RecNo first = ix.rows.find(h.value(), &more);
  if (first == 0) return std::nullopt;
  if (keyIs(t, ix, first, values)) return first;
  if (more) {
    const RecNo r = more->findIf([&](RecNo x) { return keyIs(t, ix, x, values); });
    if (r != 0) return r;
  }
  return std::nullopt;
}

void Table::Indexes::appended(const Table& t, RecNo r) {
  for (auto& ix : indexes_) ix->rows.insert(keyOf(t, *ix, r), r);
}

void Table::Indexes::beforeEdit(const Table& t, RecNo r, int field) {
  for (Index* ix : ofField_[static_cast<std::size_t>(field)]) ix->rows.erase(keyOf(t, *ix, r), r);
}

void Table::Indexes::afterEdit(const Table& t, RecNo r, int field) {
  for (Index* ix : ofField_[static_cast<std::size_t>(field)]) ix->rows.insert(keyOf(t, *ix, r), r);
}

void Table::Indexes::removing(const Table& t, RecNo r) {
  for (std::size_t i = 0; i < indexes_.size();) {
    Index& ix = *indexes_[i];
    // Once a quarter of the rows it was built on are gone (as when a step
    // deletes rows by the thousand before packing), an index is dropped, to
    // be built again if it is asked for: cheaper than keeping it right.
    if (++ix.removed > ix.built / 4 + 16) {
      drop(i);
      continue;
    }
    ix.rows.erase(keyOf(t, ix, r), r);
    ++i;
  }
}

void Table::Indexes::removingMany(std::size_t rows) {
  // An index that this many deletions would drop part way (see above) goes
  // first, instead of being kept right row by row until then.
  for (std::size_t i = 0; i < indexes_.size();) {
    const Index& ix = *indexes_[i];
    if (ix.removed + rows > ix.built / 4 + 16) drop(i);
    else ++i;
  }
}

}  // namespace zi::dbf
