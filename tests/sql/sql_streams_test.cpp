// The SQL driver's record slots on both back ends: the record-operation
// table that native files answer, rows changed behind a hold, and the
// statuses of the slots themselves.
#include <gtest/gtest.h>

#include "files/file_status.h"
#include "files/sys_error_text.h"
#include "sql/sql_driver.h"
#include "sql/sql_stream_fixture.h"

namespace vorn::test {
namespace {

using SqlStreams = SqlStreamTest;

TEST_P(SqlStreams, AnswerTheRecordOperationTableLikeANativeFile) {
  SqlOpFile& f = open_file();
  run_record_op_table(f);
}

INSTANTIATE_TEST_SUITE_P(Backends, SqlStreams, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace vorn::test
