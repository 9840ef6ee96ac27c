// The one-pass reader against the library's parser, which it replaces for files and answers,
// and the writer against the library's indented dump: the progress file keeps its bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "data/json.h"
#include "data/json_limits.h"
#include "data/json_reader.h"
#include "data/json_writer.h"
#include "data/progress_data.h"
#include "support/temp_dir.h"

namespace qcm {
namespace {

std::size_t depth_of(const Json& json) {
    std::size_t deepest = 0;
    if (json.is_structured()) {
        for (const Json& inner : json) deepest = std::max(deepest, depth_of(inner));
        ++deepest;
    }
    return deepest;
}

// What the files were read with before: the library's parser, and no more nesting than
// allowed. (The old check counted brackets over the whole text, also after a NUL byte, where
// the library stops reading.)
std::optional<Json> library_read(const std::string& text, std::size_t max_depth) {
    Json json = Json::parse(text, nullptr, false);
    if (json.is_discarded() || depth_of(json) > max_depth)
        return std::nullopt;
    return json;
}

// Equal, and alike in every way the file shows or a reader may ask: the kind of each number
// (unsigned, signed, real), the bits of each real, the order of keys.
::testing::AssertionResult same_json(const Json& a, const Json& b, const std::string& at = "$") {
    if (a.type() != b.type())
        return ::testing::AssertionFailure()
               << at << ": " << a.type_name() << " against " << b.type_name();
    switch (a.type()) {
        case Json::value_t::object: {
            if (a.size() != b.size())
                return ::testing::AssertionFailure()
                       << at << ": " << a.size() << " keys against " << b.size();
            auto x = a.begin();
            auto y = b.begin();
            for (; x != a.end(); ++x, ++y) {
                if (x.key() != y.key())
                    return ::testing::AssertionFailure()
                           << at << ": key " << x.key() << " against " << y.key();
                auto inner = same_json(x.value(), y.value(), at + "." + x.key());
                if (!inner)
                    return inner;
            }
            return ::testing::AssertionSuccess();
        }
        case Json::value_t::array:
            if (a.size() != b.size())
                return ::testing::AssertionFailure()
                       << at << ": " << a.size() << " items against " << b.size();
            for (std::size_t i = 0; i < a.size(); ++i) {
                auto inner = same_json(a[i], b[i], at + "[" + std::to_string(i) + "]");
                if (!inner)
                    return inner;
            }
            return ::testing::AssertionSuccess();
        case Json::value_t::number_float: {
            const double x = a.get<double>();
            const double y = b.get<double>();
            if (std::memcmp(&x, &y, sizeof x) != 0)
                return ::testing::AssertionFailure()
                       << at << ": " << a.dump() << " against " << b.dump();
            return ::testing::AssertionSuccess();
        }
        default:
            if (a != b)
                return ::testing::AssertionFailure()
                       << at << ": " << a.dump() << " against " << b.dump();
            return ::testing::AssertionSuccess();
    }
}

void expect_agreement(const std::string& text, std::size_t max_depth = kMaxRecordDepth) {
    SCOPED_TRACE(text.size() > 200 ? text.substr(0, 200) + "..." : text);
    const std::optional<Json> expected = library_read(text, max_depth);
    JsonReadError error;
    const std::optional<Json> got = read_json(text, max_depth, &error);
    ASSERT_EQ(got.has_value(), expected.has_value());
    if (got) {
        EXPECT_TRUE(same_json(*got, *expected));
    } else {
        EXPECT_GE(error.byte, 1u);
        EXPECT_LE(error.byte, text.size() + 1);
    }
}

std::string nested(std::size_t depth, const char* open, const char* inside, const char* close) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) text += open;
    text += inside;
    for (std::size_t i = 0; i < depth; ++i) text += close;
    return text;
}

TEST(JsonReader, NumbersAsTheLibraryReadsThem) {
    const char* numbers[] = {"0",
                             "-0",
                             "0.0",
                             "-0.0",
                             "1",
                             "-1",
                             "7",
                             "70.0",
                             "300.5",
                             "0.1",
                             "0.30000000000000004",
                             "9223372036854775807",
                             "9223372036854775808",
                             "-9223372036854775808",
                             "-9223372036854775809",
                             "18446744073709551615",
                             "18446744073709551616",
                             "123456789012345678901234567890",
                             "-123456789012345678901234567890",
                             "1e2",
                             "1E2",
                             "1e+2",
                             "1e-2",
                             "-1.5E-7",
                             "1.7976931348623157e308",
                             "1.7976931348623159e308",
                             "1e309",
                             "-1e309",
                             "1e-400",
                             "-1e-400",
                             "4.9e-324",
                             "2.4703282292062327e-324",
                             "2.4703282292062328e-324",
                             "1e-320",
                             "123.456e-789",
                             "1e999999999999999999999",
                             "1e-999999999999999999999",
                             "0e99999",
                             "0.00000000000000000000000001e26",
                             "100000000000000000000000000000000000000000e-30",
                             "01",
                             "-01",
                             "00",
                             "-",
                             "--1",
                             "+1",
                             "1.",
                             ".1",
                             "1e",
                             "1e+",
                             "1.0e-",
                             "0x10",
                             "NaN",
                             "-Infinity",
                             "1_000",
                             "1.2.3",
                             "2e3e4"};
    for (const char* number : numbers) {
        expect_agreement(number);
        expect_agreement(std::string("[") + number + "]");
        expect_agreement(std::string("{\"n\": ") + number + ", \"m\": [" + number + "]}");
    }
    // Digits by the thousand, whole and after the point.
    expect_agreement("[" + std::string(1000, '9') + "]");
    expect_agreement("[0." + std::string(1000, '0') + "1e1000]");
    expect_agreement("[1" + std::string(400, '0') + "e-100]");
}

TEST(JsonReader, StringsAsTheLibraryReadsThem) {
    const std::string strings[] = {R"("")",
                                   R"("plain")",
                                   R"("\"\\\/\b\f\n\r\t")",
                                   R"("\u00e9\u00E9 \u20ac")",
                                   R"("\ud83d\ude81")",
                                   R"("\uD83D\uDE81")",
                                   R"("\ud83d")",
                                   R"("\ud83dx")",
                                   R"("\ude81")",
                                   R"("\ud83d\u0041")",
                                   R"("\ud83d\ud83d")",
                                   R"("\u0000 nul")",
                                   R"("\u12")",
                                   R"("\uZZZZ")",
                                   R"("\x41")",
                                   R"("\'")",
                                   R"("\)",
                                   R"("abc)",
                                   "\"tab\tinside\"",
                                   "\"line\ninside\"",
                                   "\"\x1f\"",
                                   "\"del \x7f kept\"",
                                   "\"Météo 🚁 ✈\"",
                                   "\"\xC3\x28\"",
                                   "\"\xC0\xAF\"",
                                   "\"\xED\xA0\x80\"",
                                   "\"\xF4\x8F\xBF\xBF\"",
                                   "\"\xF4\x90\x80\x80\"",
                                   "\"\xE2\x9C\"",
                                   "\"\xFF\"",
                                   "\"é\xC3\"",
                                   "\"ok\" \xC3\xA9"};
    for (const std::string& text : strings) {
        expect_agreement(text);
        expect_agreement("[" + text + "]");
        expect_agreement("{" + text + ": " + text + "}");
    }
    // Each awkward character at each place around the 16-byte steps of the scan.
    for (const char* awkward : {"\\\"", "\\\\", "\\n", "\\u00e9", "é", "🚁", "\x01", "\"", "\xC3"}) {
        for (std::size_t at = 0; at <= 34; ++at) {
            std::string inside(34, 'a');
            inside.insert(at, awkward);
            expect_agreement("[\"" + inside + "\"]");
        }
    }
    // Megabytes of text, plain and with escapes and accents all along.
    std::string plain(4 << 20, 'x');
    expect_agreement("[\"" + plain + "\"]");
    std::string mixed;
    for (int i = 0; i < 40000; ++i) mixed += "Hauteur \\\"maximale\\\" : 120 m\\nMétéo \\u00e9 🚁 ";
    expect_agreement("{\"k\": \"" + mixed + "\"}");
    expect_agreement("[\"" + plain + "\xC3\"]");
}

TEST(JsonReader, StructureAsTheLibraryReadsIt) {
    const std::string texts[] = {"[]",
                                 "{}",
                                 " \t\r\n[ 1 , 2 ]\n ",
                                 "[1,]",
                                 "[,1]",
                                 "[1 2]",
                                 "[1]]",
                                 "[[1]",
                                 "{\"a\":1,}",
                                 "{\"a\" 1}",
                                 "{1:2}",
                                 "{\"a\":1 \"b\":2}",
                                 "{\"a\"}",
                                 "{\"a\":}",
                                 "[\"a\":1]",
                                 "",
                                 " ",
                                 "\f[1]",
                                 "[1]\f",
                                 "true",
                                 "tru",
                                 "nul",
                                 "nulls",
                                 "[true,false,null]",
                                 "[truex]",
                                 "\xEF\xBB\xBF[1]",
                                 "\xEF\xBB[1]",
                                 "\xEF[1]",
                                 "[\xEF\xBB\xBF"
                                 "1]",
                                 "[1] x",
                                 std::string("[1]\0", 4),
                                 std::string("[1]\0\xFF{", 6),
                                 std::string("[1\0]", 4),
                                 std::string("\0", 1),
                                 std::string("[\"a\0b\"]", 7),
                                 "{\"a\":1,\"b\":2,\"a\":3}",
                                 "{\"a\":{\"x\":1},\"b\":0,\"a\":[2]}",
                                 "{\"\":1,\"\":2}",
                                 "[[[[]]]]",
                                 "[{}, [], {\"\": []}]"};
    for (const std::string& text : texts) expect_agreement(text);

    // A large object with repeated keys: first places, last values.
    std::string large = "{";
    for (int i = 0; i < 5000; ++i)
        large += "\"k" + std::to_string(i % 700) + "\": " + std::to_string(i) + ",";
    large += "\"end\": true}";
    expect_agreement(large);
}

TEST(JsonReader, NestingUpToTheBoundAndNoFurther) {
    for (std::size_t bound : {kMaxRecordDepth, kMaxJsonDepth}) {
        for (std::size_t depth : {bound - 1, bound, bound + 1}) {
            expect_agreement(nested(depth, "[", "1", "]"), bound);
            expect_agreement(nested(depth, "{\"a\":", "1", "}"), bound);
            expect_agreement(nested(depth, "[{\"a\":", "\"[[{{\"", "}]"), bound);
        }
    }
    JsonReadError error;
    EXPECT_FALSE(read_json(nested(kMaxRecordDepth + 1, "[", "", "]"), kMaxRecordDepth, &error));
    EXPECT_TRUE(error.too_deep);
    EXPECT_EQ(json_read_error_text(error, kMaxRecordDepth), json_too_deep_text(kMaxRecordDepth));
    // Deeper than any stack would hold, refused at once.
    EXPECT_FALSE(read_json(std::string(1 << 20, '['), kMaxJsonDepth));
}

TEST(JsonReader, RandomTextsAsTheLibraryReadsThem) {
    const char* pieces[] = {"{",  "}",       "[",      "]",    ",",     ":",      "\"a\"", "\"b\"",
                            "\"", "1",       "-2.5e3", "0",    "1e400", "true",   "null",  " ",
                            "\\", "\\u00e9", "é",      "\xC3", "\n",    "\"k\":", "[]",    "{}"};
    std::mt19937 random(26);
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        const int count = 1 + static_cast<int>(random() % 24);
        for (int i = 0; i < count; ++i) text += pieces[random() % std::size(pieces)];
        expect_agreement(text, 6);
        if (::testing::Test::HasFailure())
            return;
    }
}

// A record as large as months of practice make, every kind of value in it: what the file held
// comes back byte for byte, read and written again.
Json large_record(int sessions) {
    Json record = default_progress_record();
    const char* texts[] = {"Quelle est la hauteur maximale de vol en catégorie ouverte ?",
                           "« Météo » : brouillard, 🚁 et ✈",
                           "guillemets \"doubles\" et \\",
                           "tab\tet\nlignes\r",
                           "\x01\x1f contrôle",
                           ""};
    for (int s = 0; s < sessions; ++s) {
        Json mistakes = Json::array();
        for (int m = 0; m < 3; ++m) {
            const std::string text = texts[(s + m) % std::size(texts)];
            Json answers = Json::array();
            for (int a = 1; a <= 5; ++a)
                answers.push_back(
                    {{"answer", text + std::to_string(a)}, {"index", a}, {"correct", a == 2}});
            mistakes.push_back({{"module", "Module 06 - Météorologie"},
                                {"question_index", m * 7},
                                {"question",
                                 {{"order", s + 1},
                                  {"question", text + "\nA\n" + text},
                                  {"answers", answers},
                                  {"explanation", m == 1 ? Json(nullptr) : Json(text)},
                                  {"correct_answer_index", 2},
                                  {"id", "meteorologie-" + std::to_string(s % 100)}}}});
        }
        record["sessions"].push_back(
            {{"date", "2025-03-14T16:05:09.12345" + std::to_string(s % 10)},
             {"module", "Module 06 - Météorologie"},
             {"score", s % 21},
             {"total", 20},
             {"percentage", (s % 21) / 20.0 * 100},
             {"time_spent", 100.0 + s / 7.0},
             {"mistakes", mistakes}});
    }
    record["stats_by_module"]["Module 06 - Météorologie"] = {
        {"attempts", sessions},
        {"total_questions", 18446744073709551615ULL},
        {"total_correct", -3},
        {"best_score", 1e-7},
        {"avg_time", -0.0}};
    record["notes"]["clé"] = std::string(10000, 'n') + "é";
    record["total_questions"] = 20 * sessions;
    record["badges"] = {1.5e300, 123456789.125, 0.1};
    return record;
}

TEST(ProgressFileFormat, ALargeRecordReadAndWrittenKeepsItsBytes) {
    const Json record = large_record(700);  // past where the sessions are written by threads
    const std::string text = record.dump(2, ' ', false, Json::error_handler_t::replace);
    std::string why;
    const std::optional<ProgressRecord> read = progress_record_from_text(text, why);
    ASSERT_TRUE(read) << why;
    EXPECT_TRUE(same_json(*read, *library_read(text, kMaxRecordDepth)));
    EXPECT_EQ(progress_file_text(*read), text);

    testing::TempDir folder;
    const std::string path = folder.write("qcm_progress.json", text);
    ProgressData store(path);
    ASSERT_FALSE(store.unreadable_reason());
    store.save();
    EXPECT_EQ(testing::read_file(path), text);
}

TEST(JsonWriter, SameBytesWhateverTheBufferAndTheThreads) {
    Json record = large_record(600);
    record["badges"].push_back(std::string("invalide \xC3\x28 fin"));
    record["notes"]["long invalide"] = std::string(5000, 'x') + "\xED\xA0\x80" + "\"\n";
    const std::string expected = record.dump(2, ' ', false, Json::error_handler_t::replace);
    for (unsigned workers : {1u, 2u, 5u}) {
        for (std::size_t chunk : {std::size_t{1} << 20, std::size_t{300}}) {
            SCOPED_TRACE(std::to_string(workers) + " threads, chunks of " + std::to_string(chunk));
            std::string streamed;
            std::size_t flushes = 0;
            JsonOutput out(chunk, [&](const char* data, std::size_t size) {
                streamed.append(data, size);
                ++flushes;
            });
            write_indented_json(record, out, kMaxRecordDepth, workers);
            out.finish();
            EXPECT_EQ(streamed, expected);
            EXPECT_GT(flushes, 1u);
        }
    }
    // A worker's failure reaches the caller, and no thread is left behind.
    Json deep = Json::array();
    for (int i = 0; i < 40; ++i) deep = Json::array({std::move(deep)});
    record["sessions"][400]["extra"] = std::move(deep);
    std::string sink;
    JsonOutput out(sink);
    EXPECT_THROW(write_indented_json(record, out, kMaxRecordDepth, 3), JsonTooDeep);
}

}  // namespace
}  // namespace qcm
