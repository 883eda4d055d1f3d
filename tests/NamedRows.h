// Rows of a parameterised test carry a Name. GoogleTest prints a parameter
// beside the test's name in every listing and failure; without a printer of
// its own a row shows as a dump of its raw bytes, which says nothing.
// A row type declared in an anonymous namespace needs `using ::PrintTo;` in
// that namespace, so that the lookup by argument finds this one.
#pragma once

#include <gtest/gtest.h>

#include <concepts>
#include <ostream>
#include <string>
#include <string_view>

template <class T>
    requires requires(const T& row) {
        { row.Name } -> std::convertible_to<std::string_view>;
    }
void PrintTo(const T& row, std::ostream* os)
{
    *os << std::string_view(row.Name);
}

// The test name of a row, for INSTANTIATE_TEST_SUITE_P.
struct TRowName {
    template <class P>
    std::string operator()(const testing::TestParamInfo<P>& info) const
    {
        return std::string(info.param.Name);
    }
};
