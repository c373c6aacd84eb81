// What a table that does not change gives for each value of a key, worked out
// on the first look-up of the value and kept: the lessons and the rows of a
// solution name the same few hundred teachers, groups and rooms thousands of
// times.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "tables/dbf.h"

namespace zi::dbf {

// `dar` turns the first live row whose `clave` equals the value into what is
// kept; a value no row has keeps nothing. The table must outlive this and not
// change while it is used.
template <class T, class Dar> class PorClave {
public:
  PorClave(const Table &t, std::string_view clave, Dar dar)
      : t_(t), clave_(clave), dar_(std::move(dar)) {}

  const std::optional<T> &operator()(std::string_view valor) {
    auto it = m_.find(valor);
    if (it == m_.end()) {
      std::optional<T> v;
      if (const auto r = t_.locate(clave_, valor))
        v = dar_(*r);
      it = m_.emplace(valor, std::move(v)).first;
    }
    return it->second;
  }

private:
  // Looked up by a view, without making a string of it.
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const {
      return std::hash<std::string_view>{}(s);
    }
  };
  const Table &t_;
  std::string_view clave_;
  Dar dar_;
  std::unordered_map<std::string, std::optional<T>, Hash, std::equal_to<>> m_;
};

// A PorClave keeping what `dar` gives.
template <class Dar>
auto Recordar(const Table &t, std::string_view clave, Dar dar) {
  return PorClave<std::decay_t<std::invoke_result_t<Dar &, RecNo>>, Dar>(
      t, clave, std::move(dar));
}

// The row itself, for a table looked up many times by the same values.
inline auto Filas(const Table &t, std::string_view clave) {
  return Recordar(t, clave, [](RecNo r) { return r; });
}

} // namespace zi::dbf
