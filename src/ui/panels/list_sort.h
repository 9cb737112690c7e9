// The columns of the lists and the sort state of one list, apart from the
// rows' decisions so that a page's state can hold a sort without them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarnwick {

enum class ListColumn : uint8_t {
  Nome = 0,
  Tamanho = 1,
  Alocado = 2,
  Arquivos = 3,
  Pastas = 4,
  DoPai = 5,
  Modificado = 6,
  Acesso = 7,
  Proprietario = 8,
  Custo = 9,
  Atributos = 10,
  Pasta = 11,
};
inline constexpr size_t kListColumnCount = 12;

// The sort state of one list; also a header's sort change, where direction 2
// means nothing was clicked.
inline constexpr uint8_t kAscending = 0, kDescending = 1, kNoSorting = 2;
struct ListSort {
  uint8_t direction = kNoSorting;
  ListColumn column = ListColumn::Nome;
  bool operator==(const ListSort&) const = default;
};

}  // namespace tarnwick
