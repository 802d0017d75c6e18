/*
 * Gives a test its own empty directory on disk and deletes the whole tree when the object goes out
 * of scope. The constructor settles the path once, and the other members build on it. Write takes
 * a name relative to the directory, while Read is static and takes a full path.
 */
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace engine::testing {

// A fresh directory for one test (a data directory), removed when the test ends.
class ServicesTestDir {
public:
    ServicesTestDir() {
        static std::atomic<int> counter{0};
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Process id plus counter keep directories apart: the first one in process 812 for test
        // "Loads/0" becomes "Loads_0-812-0".
        std::string name = std::string(info ? info->name() : "test") + "-" + std::to_string(getpid()) + "-" +
                           std::to_string(counter++);
        for (char& c : name)
            if (c == '/') c = '_';
        path = std::filesystem::path(::testing::TempDir()) / "handoff-services" / name;
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~ServicesTestDir() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    ServicesTestDir(const ServicesTestDir&) = delete;
    ServicesTestDir& operator=(const ServicesTestDir&) = delete;

    const std::filesystem::path& Path() const { return path; }
    std::filesystem::path operator/(const std::string& name) const { return path / name; }

    void Write(const std::string& name, const std::string& content) const {
        std::ofstream out(path / name, std::ios::binary | std::ios::trunc);
        out << content;
    }
    static std::string Read(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

private:
    std::filesystem::path path;
};

} // namespace engine::testing
