/*
 * Loads the transcript once, on first use, and finds a line by its beginning, up to the blank
 * after the equals sign.
 */
#include "tests/support/header_lines.h"

#include <fstream>
#include <stdexcept>

namespace test {

const std::vector<std::string>& header_lines()
{
    static const std::vector<std::string> lines = [] {
        std::ifstream in(KFL14_TEST_DATA "/header_lines.txt");
        if (!in) throw std::runtime_error("cannot read " KFL14_TEST_DATA "/header_lines.txt");
        std::vector<std::string> read;
        for (std::string line; std::getline(in, line);) read.push_back(line + "\n");
        return read;
    }();
    return lines;
}

std::string header_line(const std::string& field, unsigned code)
{
    // The closing bracket keeps code 1 from matching the line of code 16.
    const std::string start = field + "(" + std::to_string(code) + ") = ";
    for (const std::string& line : header_lines())
        if (line.compare(0, start.size(), start) == 0) return line;
    return "";
}

}  // namespace test
