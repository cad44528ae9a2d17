#pragma once

// Several QtTest suites compiled into one executable: the build includes the suites' sources into
// one translation unit, so the Qt headers, templates and inline code they share are compiled once
// instead of once per suite. Each suite keeps its own process: the executable's first argument
// names the suite to run, the rest are QtTest's own options. The suite sees the program name it had
// as an executable of its own, so what it derives from that name (the application name) is as before.
//
// The generated source first includes every header the group's suites include, then includes each
// suite's source inside a namespace of its own (the headers are then already included), so that
// names the suites give their own helpers never meet. Before each suite the build redefines
// QTEST_MAIN_WRAPPER, which every QTEST_MAIN, QTEST_GUILESS_MAIN and QTEST_APPLESS_MAIN expands to,
// so that the suite registers its main function under its name instead of defining `main`.

#include <QByteArray>
#include <QCoreApplication>
#include <QtTest/QTest>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace quillora::test {

using GroupedTestMain = int (*)(int argc, char *argv[]);

struct GroupedTestEntry {
    GroupedTestMain main;
    const char *programName;
};

inline std::map<std::string, GroupedTestEntry> &groupedTests()
{
    static std::map<std::string, GroupedTestEntry> tests;
    return tests;
}

struct GroupedTestRegistration {
    GroupedTestRegistration(const char *name, const char *programName, GroupedTestMain main)
    {
        groupedTests().emplace(name, GroupedTestEntry{main, programName});
    }
};

// Runs the suite named by argv[1] with argv[2...] as its arguments.
inline int runGroupedTest(int argc, char *argv[])
{
    const auto &tests = groupedTests();
    const auto found = argc >= 2 ? tests.find(argv[1]) : tests.end();
    if (found == tests.end()) {
        std::fprintf(stderr, "usage: %s SUITE [QtTest options]\nsuites:\n", argc > 0 ? argv[0] : "tests");
        for (const auto &[name, entry] : tests)
            std::fprintf(stderr, "  %s\n", name.c_str());
        return 2;
    }
    // The program path as the suite's own executable would have it: beside this one.
    std::string program = argv[0];
    const auto slash = program.rfind('/');
    program = (slash == std::string::npos ? std::string() : program.substr(0, slash + 1)) + found->second.programName;
    std::vector<char *> args;
    args.push_back(program.data());
    for (int i = 2; i < argc; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    int count = argc - 1;
    return found->second.main(count, args.data());
}

} // namespace quillora::test

// The suite's main, registered under its name. Each suite's source is wrapped in a namespace of its
// own, so these names are the suite's own too. QTEST_SET_MAIN_SOURCE_PATH expands in the suite's own
// source, so QFINDTESTDATA looks beside it as before.
#define QUILLORA_GROUPED_TEST_WRAPPER(name, program, TestObject, ...)                               \
    static int quilloraGroupedTestMain(int argc, char *argv[]);                                    \
    static const quillora::test::GroupedTestRegistration quilloraGroupedTestRegistration(          \
        name, program, &quilloraGroupedTestMain);                                                  \
    static int quilloraGroupedTestMain(int argc, char *argv[])                                     \
    {                                                                                              \
        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>();                          \
        __VA_ARGS__                                                                                \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }
