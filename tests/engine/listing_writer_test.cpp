/*
 * Tests the listing writer's two sinks, a file descriptor written in chunks and a string that
 * collects the text, and checks that a failed flush throws a FileError that carries the file's
 * path. Every line ends in CR LF, and LineCount counts each finished line.
 */
#include "engine/listing_writer.h"

#include <fcntl.h>
#include <signal.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "../common/temp_dir.h"
#include "common/file_error.h"
#include "common/text_file.h"

namespace vorlix {
namespace {

// Each line is built from three Append calls and closed by EndLine, and `expected` grows in step;
// 200000 short lines give the writer more bytes than one chunk.
TEST(ListingWriterTest, WritesCrLfLinesToAFileInChunks) {
  testing::TempDir dir;
  const std::string path = dir.File("listing.$$$");
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  std::string expected;
  {
    ListingWriter out(fd, path);
    for (int i = 0; i < 200000; ++i) {  // several chunks
      out.Append("\t");
      out.Append("line ");
      out.Append(std::to_string(i));
      out.EndLine();
      expected += "\tline " + std::to_string(i) + "\r\n";
    }
    out.Line(";<eof>");
    expected += ";<eof>\r\n";
    // Flush runs before the writer leaves scope and before the descriptor is closed, so every
    // buffered byte is in the file when it is read back.
    out.Flush();
    // 200000 EndLine calls plus the one Line call give 200001 lines.
    EXPECT_EQ(out.LineCount(), 200001u);
  }
  ::close(fd);
  EXPECT_EQ(ReadWholeFile(path), expected);
}

TEST(ListingWriterTest, CollectsIntoAString) {
  std::string text;
  ListingWriter out(&text);
  out.Line("a");
  // An empty Line still writes CR LF and counts as a line.
  out.Line("");
  EXPECT_EQ(text, "a\r\n\r\n");
  EXPECT_EQ(out.LineCount(), 2u);
}

TEST(ListingWriterTest, WriteErrorNamesTheFile) {
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  ::close(pipeEnds[0]);  // nobody reads: writing fails with EPIPE
  ListingWriter out(pipeEnds[1], "/tmp/x.hex.$$$");
  // Line only buffers here: nothing reaches the broken pipe until Flush, which is why SIGPIPE can
  // be ignored after this call and the process still survives.
  out.Line("text");
  struct sigaction ignore {};
  struct sigaction previous {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &previous);
  try {
    out.Flush();
    ADD_FAILURE() << "no error";
  } catch (const FileError& error) {
    EXPECT_EQ(error.file(), "/tmp/x.hex.$$$");
    EXPECT_FALSE(error.reason().empty());
  }
  ::sigaction(SIGPIPE, &previous, nullptr);
  ::close(pipeEnds[1]);
}

}  // namespace
}  // namespace vorlix
