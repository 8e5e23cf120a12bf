// The report as JSON, read back by a JSON parser (nlohmann's, from Debian),
// and the check on a ROM name from a DAT before it names a file.
#include "dump/report.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

#include "dump/dump_check.h"

namespace {

// Every key and value comes back as it went in, in order, whatever bytes a
// title or a DAT's name holds: quotes, backslashes and controls (escaped, so
// that none reaches the file itself), UTF-8, and bytes that are no UTF-8,
// taken as Latin-1.
TEST(ReportJson, ParsesBackToTheSameKeysAndValues)
{
    Report report;
    const struct {
        const char* key;
        std::string value;
        std::string back;  // as the parser gives it back
    } facts[] = {
        {"title", "POKEMON RED", "POKEMON RED"},
        {"quote", "a \"b\" \\c", "a \"b\" \\c"},
        {"controls", std::string("x\x1b[2J\ty\nz", 9), std::string("x\x1b[2J\ty\nz", 9)},
        {"c1",
         "a\xc2\x9b"
         "b",
         "a\xc2\x9b"
         "b"},
        {"latin1", "caf\xe9", "caf\xc3\xa9"},
        {"utf8", "Pok\xc3\xa9mon \xe2\x98\x85", "Pok\xc3\xa9mon \xe2\x98\x85"},
        {"truncated-utf8", "ab\xe2\x98", "ab\xc3\xa2\xc2\x98"},
        {"empty", "", ""},
    };
    for (const auto& f : facts) report.add(f.key, f.value);
    const std::string text = report.json();
    const nlohmann::json parsed = nlohmann::json::parse(text);
    ASSERT_TRUE(parsed.is_object());
    EXPECT_EQ(parsed.size(), std::size(facts));
    for (const auto& f : facts) {
        SCOPED_TRACE(f.key);
        ASSERT_TRUE(parsed.contains(f.key));
        EXPECT_EQ(parsed[f.key].get<std::string>(), f.back);
    }
    // The keys keep the text report's order.
    EXPECT_LT(text.find("\"title\""), text.find("\"quote\""));
    EXPECT_LT(text.find("\"utf8\""), text.find("\"empty\""));
    // No raw control byte reaches the file, C1 controls included.
    for (size_t k = 0; k < text.size(); k++) {
        const auto c = static_cast<unsigned char>(text[k]);
        EXPECT_TRUE((c >= 0x20 && c != 0x7F) || c == '\n') << k;
        if (c == 0xC2 && k + 1 < text.size()) {
            EXPECT_GT(static_cast<unsigned char>(text[k + 1]), 0x9F) << "a C1 control at " << k;
        }
    }
}

TEST(DatName, RefusesNamesThatAreNoFileOfTheFolder)
{
    const struct {
        std::string name;
        bool refused;
    } cases[] = {
        {"Tetris (World) (Rev 1).gb", false},
        {"Pok\xc3\xa9mon - Edition Rouge (France).gb", false},
        {"a.b.gb", false},
        {std::string(255, 'n'), false},
        {std::string(256, 'n'), true},
        {"", true},
        {".", true},
        {"..", true},
        {"../x.gb", true},
        {"x/../y.gb", true},
        {"sub/x.gb", true},
        {"/etc/passwd", true},
        {"x..gb", true},
        {"x\x01.gb", true},
        {"x\x7f.gb", true},
        {"x\x9b.gb", true},
        {std::string("x\0y.gb", 6), true},
        {"x\ny.gb", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.size() > 40 ? std::to_string(c.name.size()) + " bytes" : c.name);
        EXPECT_EQ(dat_name_refusal(c.name) != nullptr, c.refused);
    }
}

}  // namespace
