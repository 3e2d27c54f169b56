#include "shell/message_bridge.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "shell/bridge_names.hpp"

#ifdef _WIN32
#define popen _popen
#define pclose _pclose
#endif

namespace orv::shell {
namespace {

constexpr std::string_view kKey = "0123456789abcdef0123456789abcdef";

// Attacks the reading of a page's request: anything but an object with an
// integral id and a string command is no request, and the key is only taken
// when it is a string (a number or an object is no key).
TEST(ReadBridgeMessage, TakesOnlyWellFormedRequests) {
    const struct {
        const char* text;
        bool read;
        std::int64_t id;
        const char* command;
        const char* args;
        const char* key;  // null: no key
    } cases[] = {
        {R"({"id":1,"cmd":"plugin:a|b","args":{"x":1},"key":"k"})", true, 1, "plugin:a|b", R"({"x":1})", "k"},
        {R"({"id":2,"cmd":"c"})", true, 2, "c", "null", nullptr},
        {R"({"id":3,"cmd":"c","key":12})", true, 3, "c", "null", nullptr},
        {R"({"id":4,"cmd":"c","key":null})", true, 4, "c", "null", nullptr},
        {R"({"id":5,"cmd":"c","args":[1,"two"]})", true, 5, "c", R"([1,"two"])", nullptr},
        {R"({"id":-6,"cmd":"c"})", true, -6, "c", "null", nullptr},
        {R"({"id":1.5,"cmd":"c"})", false, 0, "", "", nullptr},
        {R"({"id":"1","cmd":"c"})", false, 0, "", "", nullptr},
        {R"({"cmd":"c"})", false, 0, "", "", nullptr},
        {R"({"id":1,"cmd":7})", false, 0, "", "", nullptr},
        {R"({"id":1})", false, 0, "", "", nullptr},
        {R"([1,"c"])", false, 0, "", "", nullptr},
        {R"("text")", false, 0, "", "", nullptr},
        {R"({"id":1,"cmd":"c")", false, 0, "", "", nullptr},
        {"", false, 0, "", "", nullptr},
    };
    for (const auto& c : cases) {
        const auto message = read_bridge_message(c.text);
        ASSERT_EQ(message.has_value(), c.read) << c.text;
        if (!message) continue;
        EXPECT_EQ(message->id, c.id) << c.text;
        EXPECT_EQ(message->command, c.command) << c.text;
        EXPECT_EQ(message->args_json, c.args) << c.text;
        EXPECT_EQ(message->key.has_value(), c.key != nullptr) << c.text;
        if (c.key && message->key) {
            EXPECT_EQ(*message->key, c.key) << c.text;
        }
    }
}

// Attacks the reply texts: the id and the command's JSON go back as they are,
// an error text is quoted (quotes, control characters and bad UTF-8 cannot
// break out of the string), and a reply that is not JSON never reaches the
// page as if it were.
TEST(BridgeReplies, AreJsonWithTheCallsId) {
    EXPECT_EQ(bridge_reply_ok(7, R"({"a":[1,2]})"), R"({"id":7,"ok":{"a":[1,2]}})");
    EXPECT_EQ(bridge_reply_ok(8, "null"), R"({"id":8,"ok":null})");
    EXPECT_EQ(bridge_reply_ok(9, "}{"), R"({"id":9,"error":"invalid command reply"})");
    EXPECT_EQ(bridge_reply_ok(9, "1,\"x\":2"), R"({"id":9,"error":"invalid command reply"})");
    EXPECT_EQ(bridge_reply_error(10, "Command plugin:a|b not allowed by ACL"),
              R"({"id":10,"error":"Command plugin:a|b not allowed by ACL"})");
    EXPECT_EQ(bridge_reply_error(11, "say \"hi\"\n\x01\xFF"), "{\"id\":11,\"error\":\"say \\\"hi\\\"\\n\\u0001\xEF\xBF\xBD\"}");
}

TEST(TopDocumentOnly, WrapsTheScriptWhole) {
    const std::string wrapped = top_document_only("var a = 1;");
    EXPECT_EQ(wrapped, "if (window === window.top) {\nvar a = 1;\n}\n");
}

std::map<std::string, std::vector<std::string>> run_harness() {
    const std::string script_path = testing::TempDir() + "orv_message_bridge_script.js";
    {
        std::ofstream out(script_path, std::ios::binary);
        out << message_bridge_script(kKey);
    }
    const std::string command = "\"" ORV_NODE "\" \"" ORV_SOURCE_DIR "/tests/shell/message_bridge_harness.js\" \"" +
                                script_path + "\" " + std::string(kKey);
    std::map<std::string, std::vector<std::string>> rows;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return rows;
    std::string output;
    char buffer[4096];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0) << output;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, '\t');) fields.push_back(cell);
        if (fields.empty()) continue;
        std::string name = fields[0];
        // Repeated rows ("request") are numbered in order.
        for (int n = 1; rows.count(name); ++n) name = fields[0] + std::to_string(n);
        rows[name] = fields;
    }
    return rows;
}

using Row = std::vector<std::string>;

// Attacks the page side of the bridge in a fake page: the object exists only
// in the top document of a web address with a channel; requests carry the key and the command
// as one text; each reply settles only its own call, once; the key cannot be
// read back from the object, nor caught by a page that replaced JSON or put
// toJSON or a "key" setter on Object.prototype; a failing channel rejects.
TEST(MessageBridgeScript, InAFakePage) {
    // tests/shell/CMakeLists.txt finds Node.js when the build is configured.
    ASSERT_STRNE(ORV_NODE, "") << "Node.js, which runs this test's fake page, was not found when the build was "
                                  "configured: install it (scripts/setup does) and configure again";
    const auto rows = run_harness();
    ASSERT_TRUE(rows.count("top_document")) << "the harness did not run";

    EXPECT_EQ(rows.at("top_document"), (Row{"top_document", "object"}));
    EXPECT_EQ(rows.at("frame"), (Row{"frame", "undefined"}));
    EXPECT_EQ(rows.at("no_channel"), (Row{"no_channel", "undefined"}));
    // The program's own pages (about:blank to the engine) and data: documents
    // get no bridge and do not listen; web documents do.
    EXPECT_EQ(rows.at("document_about"), (Row{"document_about", "undefined", "0"}));
    EXPECT_EQ(rows.at("document_data"), (Row{"document_data", "undefined", "0"}));
    EXPECT_EQ(rows.at("document_https"), (Row{"document_https", "object", "1"}));
    EXPECT_EQ(rows.at("document_http"), (Row{"document_http", "object", "1"}));
    EXPECT_EQ(rows.at("listeners"), (Row{"listeners", "1"}));
    EXPECT_EQ(rows.at("invoke_source_has_key"), (Row{"invoke_source_has_key", "0"}));
    EXPECT_EQ(rows.at("enumerable_keys"), (Row{"enumerable_keys", "top,chrome"})) << "the bridge is not enumerable";
    EXPECT_EQ(rows.at("frozen"), (Row{"frozen", "function"}));

    ASSERT_TRUE(rows.count("request") && rows.count("request1") && rows.count("request2"));
    EXPECT_EQ(rows.at("request"),
              (Row{"request", "string", "1", "plugin:opener|open_url", R"({"url":"https://a.test/"})", "key"}));
    EXPECT_EQ(rows.at("request1"), (Row{"request", "string", "2", "app_command", "{}", "key"}));
    EXPECT_EQ(rows.at("request2"), (Row{"request", "string", "3", "plugin:x|y", "[1,2]", "key"}));

    EXPECT_EQ(rows.at("settled_first"), (Row{"settled_first", "resolved", R"({"done":true})"}));
    EXPECT_EQ(rows.at("settled_second"), (Row{"settled_second", "rejected", "Command app_command not found"}));
    EXPECT_EQ(rows.at("settled_third"), (Row{"settled_third", "resolved", "null"}));

    EXPECT_EQ(rows.at("hijack"), (Row{"hijack", "kept", "key"}));
    EXPECT_EQ(rows.at("post_throws"), (Row{"post_throws", "rejected", "channel closed"}));
}

TEST(MessageBridgeScript, NamesTheBridgeObject) {
    const std::string script = message_bridge_script(kKey);
    EXPECT_NE(script.find("\"" + std::string(kBridgeObject) + "\""), std::string::npos);
    EXPECT_NE(script.find("function " + std::string(kBridgeInvoke) + "("), std::string::npos);
    EXPECT_NE(script.find("\"" + std::string(kKey) + "\""), std::string::npos);
}

}  // namespace
}  // namespace orv::shell
