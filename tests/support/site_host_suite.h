// Test support: a test suite whose tests share one site host, started
// before the first test and stopped after the last. A host that did not
// come up fails the suite once and skips each test with the reason.
//
//   class OverHttp : public site_host_suite<OverHttp> {};
//   TEST_F(OverHttp, ...) { http_get(host->port, ...); }
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/support/site_host.h"

// Suite names the deriving suite, so that each has a host of its own.
template <class Suite, bool Ranked = false>
class site_host_suite : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    host = new site_host(Ranked);
    if (!host->start(error)) ADD_FAILURE() << error;
  }
  static void TearDownTestSuite() {
    host->stop();
    delete host;
    host = nullptr;
  }
  void SetUp() override {
    if (host->port == 0) GTEST_SKIP() << error;
  }

  static inline site_host* host = nullptr;
  static inline std::string error;
};
