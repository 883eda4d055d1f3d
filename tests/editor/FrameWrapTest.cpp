// The line counts of the blocks the window does not show, against the lines
// the edit control's widget lays out when the block is shown.
#include "FrameFixture.h"

#include "editor/Frame.h"
#include "platform/RichEdit.h"

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QLabel>
#include <QTextBlock>
#include <QTextLayout>

#include <fstream>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

class FrameWrap : public TFrameTest<> {
protected:
    FrameWrap() : TFrameTest("kobaru-wrap") { noLaunch = true; }

    // Down on the last line or Up on the first line until the block shows.
    void GoToBlock(int32_t index)
    {
        for (int32_t steps = frame->Document().BlockCount(); steps > 0 && frame->Document().BlockIndex() != index; --steps) {
            const bool down = frame->Document().BlockIndex() < index;
            FocusKey(down ? Qt::Key_End : Qt::Key_Home, Qt::ControlModifier);
            FocusKey(down ? Qt::Key_Down : Qt::Key_Up);
        }
        ASSERT_EQ(index, frame->Document().BlockIndex());
    }

    // The lines the widget lays out for the text it shows.
    int WidgetLines() const
    {
        QTextDocument* doc = frame->Editor().document();
        int lines = 0;
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
            doc->documentLayout()->blockBoundingRect(b);
            lines += std::max(1, b.layout()->lineCount());
        }
        return lines;
    }
};

// Binary bytes with blanks, tabs, line breaks and Shift-JIS text among them:
// long notation paragraphs, short lines and wide characters in every block.
std::string MixedBytes(size_t size)
{
    std::mt19937 rng(11);
    std::string bytes;
    while (bytes.size() < size) {
        switch (rng() % 8) {
        case 0:
            bytes += std::string(rng() % 90, ' ');
            break;
        case 1:
            bytes += "\t\xB6\xDE\x82\xA0\x88\x9F\t";
            break;
        case 2:
            bytes += "\r\n";
            break;
        default:
            for (int k = static_cast<int>(rng() % 200); k > 0; --k)
                bytes += static_cast<char>(rng());
        }
    }
    bytes.resize(size);
    return bytes;
}

} // namespace

TEST_F(FrameWrap, EveryBlocksLineCountIsWhatTheWidgetShowsAtEveryWidth)
{
    const std::string name = (dir / "mixed.bin").string();
    std::ofstream(name, std::ios::binary) << MixedBytes(12 * 1024);
    TTestFrame& f = Start({"/N-1", "/S4", name});
    ASSERT_EQ(vmText, f.ViewState().Mode);
    ASSERT_TRUE(f.Editor().WordWrap());
    ASSERT_EQ(3, f.Document().BlockCount());
    for (const int width : {f.width(), 333, 517}) {
        SCOPED_TRACE("window " + std::to_string(width) + " pixels wide");
        f.resize(width, f.height());
        QApplication::processEvents();
        // Counted while block 0 was shown, from the blocks' texts alone.
        const std::vector<int32_t> counted = f.Document().LineCounts();
        for (int32_t block = 0; block < f.Document().BlockCount(); ++block) {
            GoToBlock(block);
            EXPECT_EQ(counted[static_cast<size_t>(block)], WidgetLines()) << "block " << block;
        }
        // The last line of the document in the status bar.
        FocusKey(Qt::Key_End, Qt::ControlModifier);
        FocusKey(Qt::Key_Home);
        const int32_t total = std::accumulate(counted.begin(), counted.end(), 0);
        EXPECT_EQ(QString("%1,1").arg(total), f.StatusPanel(0).text());
        GoToBlock(0);
    }
}
