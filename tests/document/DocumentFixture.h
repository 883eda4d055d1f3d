// What the document tests share: a folder of their own on disk for the
// files they open and save, removed afterwards.
#pragma once

#include "document/Document.h"
#include "platform/FileUtils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

// Text put into a string at a place. (GCC 12 reports a false overlap for
// std::string::insert of a literal once it is inlined here.)
inline void Insert(std::string& s, size_t at, std::string_view text)
{
    std::string result;
    result.reserve(s.size() + text.size());
    result.append(s, 0, at).append(text).append(s, at, std::string::npos);
    s = std::move(result);
}

class TDocumentTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kobaru-document-XXXXXX").string();
        ASSERT_NE(nullptr, ::mkdtemp(pattern.data()));
        dir = pattern;
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }

    std::string Path(const std::string& name) const { return dir + "/" + name; }

    std::string File(const std::string& name, const std::string& bytes) const
    {
        const std::string p = Path(name);
        std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
        return p;
    }

    // The blocks' bytes one after another.
    static std::string Held(const TDocument& document)
    {
        std::string bytes;
        for (int32_t i = 0; i < document.BlockCount(); ++i)
            bytes += document.BlockBytes(i);
        return bytes;
    }

    // The blocks joined are these bytes, compared block by block so that a
    // big document is never held whole.
    static bool BlocksJoinedEqual(const TDocument& document, std::string_view bytes)
    {
        size_t at = 0;
        for (int32_t i = 0; i < document.BlockCount(); ++i) {
            const std::string block = document.BlockBytes(i);
            if (bytes.substr(at, block.size()) != block)
                return false;
            at += block.size();
        }
        return at == bytes.size();
    }

    static std::vector<int32_t> BlockSizes(const TDocument& document)
    {
        std::vector<int32_t> sizes;
        for (int32_t i = 0; i < document.BlockCount(); ++i)
            sizes.push_back(static_cast<int32_t>(document.BlockLength(i)));
        return sizes;
    }

    // The document opened as the window opens it: rules first, then the file.
    static void Open(TDocument& document, const std::string& name, int32_t bcount = 0, int32_t bsize = 16384)
    {
        document.SetBCount(bcount);
        document.SetBSize(bsize);
        document.LoadFile(name);
        document.SetFileName(name);
    }

    // The shown block edited in the Text view: text inserted at a place.
    static void InsertIntoBlock(TDocument& document, int32_t block, size_t at, const std::string& text)
    {
        document.SetBlockIndex(block);
        std::string shown = document.BlockText(block, vmText);
        Insert(shown, at, text);
        ASSERT_EQ(TCommitResult::Stored, document.CommitText(vmText, shown, [](int64_t, TBrokenText) {
            ADD_FAILURE() << "the edited text reads whole";
            return false;
        }));
    }

    // Long documents compared by size first, so that a failure stays readable.
    static void ExpectSameBytes(const std::string& expected, const std::string& actual, const std::string& what)
    {
        EXPECT_EQ(expected.size(), actual.size()) << what;
        if (expected.size() == actual.size()) {
            EXPECT_TRUE(expected == actual) << what << ": same size, other bytes";
        }
    }

    std::string dir;
};
