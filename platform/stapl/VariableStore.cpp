#include "platform/stapl/VariableStore.h"

namespace qv::stapl {

namespace {

size_t ArrayBytes(Variable::Type type, uint64_t count) {
  return type == Variable::Type::kIntegerArray ? count * sizeof(int32_t) : (count + 7) / 8;
}

}  // namespace

Variable* VariableStore::Find(std::string_view name) {
  const auto it = m_variables.find(std::string(name));
  return it == m_variables.end() ? nullptr : &it->second;
}

size_t VariableStore::BytesOf(const Variable& variable) {
  return variable.IsArray() ? ArrayBytes(variable.type, variable.Size()) : 0;
}

void VariableStore::DeclareScalar(const std::string& name, Variable::Type type, int32_t integer, bool boolean) {
  Variable& variable = m_variables[name];
  m_bytes -= BytesOf(variable);
  variable = Variable{};
  variable.type = type;
  variable.integer = integer;
  variable.boolean = boolean;
}

PlayerStatus VariableStore::DeclareArray(const std::string& name, Variable::Type type, int64_t count,
                                         Variable** out) {
  if (count < 1) return kPlayerBoundsError;
  const Variable* old = Find(name);
  const size_t others = m_bytes - (old != nullptr ? BytesOf(*old) : 0);
  // Checked before anything is allocated: a giant array must fail here, not in the allocator.
  if (static_cast<uint64_t>(count) > kMaxVariableBytes * 8 || ArrayBytes(type, count) > kMaxVariableBytes - others) {
    return kPlayerOutOfMemory;
  }
  Variable& variable = m_variables[name];
  variable = Variable{};
  variable.type = type;
  if (type == Variable::Type::kIntegerArray) {
    variable.integers.assign(static_cast<size_t>(count), 0);
  } else {
    variable.booleans.assign(static_cast<size_t>(count), false);
  }
  m_bytes = others + BytesOf(variable);
  *out = &variable;
  return kPlayerOk;
}

}  // namespace qv::stapl
