// SPDX-License-Identifier: Apache-2.0
// Loads the shared library the way a host does: by path, binding both functions by name.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using ListFn = int32_t (*)(int32_t, char16_t*, int32_t*);
using ValidateFn = int32_t (*)(const char16_t*, const char16_t*);

// Opens the shared library afresh for each test and resolves both exports into typed function
// pointers, through which the tests make their calls. A fatal assertion in SetUp makes GoogleTest
// skip the test body but still run TearDown. One test follows a host's path from size query to
// filled buffer to verdicts; the other looks up mangled C++ names that must not resolve.
class SharedLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    // RTLD_NOW makes an unresolved symbol fail here instead of at some later call.
    handle_ = dlopen(MATCHPROOF_SHARED_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle_, nullptr) << dlerror();
    list_ = reinterpret_cast<ListFn>(dlsym(handle_, "getRegExValidatorsList"));
    validate_ = reinterpret_cast<ValidateFn>(dlsym(handle_, "validateRegularExperssion"));
    ASSERT_NE(list_, nullptr);
    ASSERT_NE(validate_, nullptr);
  }
  void TearDown() override {
    // The handle is still null here when dlopen failed.
    if (handle_ != nullptr) dlclose(handle_);
  }
  void* handle_ = nullptr;
  ListFn list_ = nullptr;
  ValidateFn validate_ = nullptr;
};

TEST_F(SharedLibrary, NegotiatesTheCatalogueAndValidates) {
  int32_t required = 0;
  ASSERT_EQ(list_(0, nullptr, &required), -1);
  ASSERT_GT(required, 1);
  std::vector<char16_t> buffer(static_cast<std::size_t>(required));
  ASSERT_EQ(list_(required, buffer.data(), &required), 0);
  const std::u16string catalogue(buffer.data());
  // The reported size counts the terminating NUL, the string's size does not.
  EXPECT_EQ(catalogue.size() + 1, static_cast<std::size_t>(required));
  EXPECT_EQ(catalogue.rfind(u"<algorithms>", 0), 0u);
  EXPECT_NE(catalogue.find(u"name=\"Luhn10\"\\>"), std::u16string::npos);

  EXPECT_EQ(validate_(u"{d6e56390-59d0-4d06-8a27-9a729cb9a2ab}", u"4111 1111 1111 1111"), 0);
  // The last digit moves the Luhn sum from 30 to 31.
  EXPECT_EQ(validate_(u"{D6E56390-59D0-4D06-8A27-9A729CB9A2AB}", u"4111 1111 1111 1112"), -1);
  EXPECT_EQ(validate_(u"{unknown}", u"4111 1111 1111 1111"), -1);
  // The CLABE check-digit mismatch keeps its own code on the way to the host.
  EXPECT_EQ(validate_(u"{A8573774-E1F9-4c09-9336-AFADAD197786}", u"032180000118359710"), -10);
  EXPECT_EQ(validate_(nullptr, u"1"), -1);
}

TEST_F(SharedLibrary, ExportsNoInternalSymbols) {
  EXPECT_EQ(dlsym(handle_, "_ZN10matchproof10keepDigitsENS_10WideStringE"), nullptr);
  EXPECT_EQ(dlsym(handle_, "_ZN10matchproof17validatorRegistryEv"), nullptr);
}

}  // namespace
