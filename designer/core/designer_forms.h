// The designer's twelve forms, made by DesignerCreate in this order and
// freed in the reverse order by DesignerFree. The main window is made by the
// library itself; each other row gets its factory from the unit that
// implements the form, and a row without one is skipped.
#pragma once
#include <QtWidgets/QWidget>

#include <array>
#include <functional>
#include <memory>
#include <string>

namespace zefa::designer {

struct TDesignerFormRow {
  const char* ClassName;
  // Parent: the main window (null for the main window's own row).
  std::function<QWidget*(QWidget* Parent)> Create;
};

inline constexpr size_t kDesignerFormCount = 12;
std::array<TDesignerFormRow, kDesignerFormCount>& DesignerForms();
// Sets the factory of the row of ClassName; false when no row has it.
bool SetDesignerFormFactory(const std::string& ClassName, std::function<QWidget*(QWidget* Parent)> Create);

}  // namespace zefa::designer
