#pragma once
// A multiplex job's encoder object that needs neither board nor registry, for the tests of encoder objects and
// their threads.

#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "manager/CEncObject.h"
#include "manager/CManParam.h"
#include "manager/ManagerRecord.h"

namespace qv::test {

/// A multiplex job's encoder object over a parameter area of its own. Deletes the object unless it was handed on
/// (Release); whoever takes it must be done with it before this goes, since the object reads the area.
class EncJob {
 public:
  EncJob() {
    int32_t rc = 0;
    m_view = std::make_unique<CManParam>(&m_area, &rc);
    m_object = new CEncObject(m_view.get(), &m_cond, &rc);
    EXPECT_EQ(0, rc);
  }
  ~EncJob() { delete m_object; }
  EncJob(const EncJob&) = delete;
  EncJob& operator=(const EncJob&) = delete;

  CEncObject* Object() { return m_object; }
  CEncStatus* Status() { return m_object->Status(); }
  /// Hands the object over to a reaper.
  CEncObject* Release() { return std::exchange(m_object, nullptr); }

 private:
  qv::manager::SqvManParamArea m_area{};
  SqvEncConditionMUX m_cond{};
  std::unique_ptr<CManParam> m_view;
  CEncObject* m_object = nullptr;
};

}  // namespace qv::test
