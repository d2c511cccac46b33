/*
 * Tests the worker's job line: workerCommandLine writes it as "[ Name;value ]" fields and
 * parseWorkerJob reads it back. It also tests the tagged CP932 result file the worker writes under
 * data/.
 */
#include "core/TextCodec.h"
#include "core/WorkerJob.h"

#include <gtest/gtest.h>

using namespace core;

TEST(WorkerJob, FieldsAreReadAsTheCoordinatorWritesThem) {
    const std::string line = workerCommandLine(12, "http://p.com/a;b[c]", "http://me.jp/");
    // Each value runs up to its closing " ]", so the ; and the brackets inside the ValueURL
    // survive the round trip.
    EXPECT_EQ(line, "[ LinkID;12 ][ ValueURL;http://p.com/a;b[c] ][ SearchURL;http://me.jp/ ]");
    WorkerJob job = parseWorkerJob(line);
    EXPECT_TRUE(job.valid);
    EXPECT_EQ(job.linkId, "12");
    EXPECT_EQ(job.valueUrl, "http://p.com/a;b[c]");
    EXPECT_EQ(job.searchUrl, "http://me.jp/");
}

TEST(WorkerJob, InvalidJobs) {
    struct Case {
        const char* line;
        const char* id;
    } cases[] = {
        {"[ LinkID;5 ][ SearchURL;http://me/ ]", "5"},            // no ValueURL
        {"[ LinkID;abc ][ ValueURL;http://p/ ][ SearchURL;http://me/ ]", "0"},
        {"[ LinkID;../../x ][ ValueURL;http://p/ ][ SearchURL;http://me/ ]", "0"},
        {"[ LinkID;5 ][ ValueURL;ftp://p/ ][ SearchURL;http://me/ ]", "5"},
        {"[ LinkID;5 ][ ValueURL;HTTP://p/ ][ SearchURL;http://me/ ]", "5"},
        {"[ LinkID;5 ][ ValueURL;http://p/", "5"},                 // unclosed field
    };
    for (const auto& c : cases) {
        WorkerJob job = parseWorkerJob(c.line);
        EXPECT_FALSE(job.valid) << c.line;
        EXPECT_EQ(job.linkId, c.id) << c.line;
    }
}

TEST(WorkerJob, ResultFileRoundTrip) {
    std::string bytes = resultFileBytes("7", "リンク集");
    EXPECT_EQ(bytes, toCp932("[+LinkID+]7[+/LinkID+]\r\n[+RefferText+]リンク集[+/RefferText+]\r\n"));
    EXPECT_EQ(resultLinkText(fromCp932(bytes)), "リンク集");
    EXPECT_EQ(resultFileName("7"), "data/~retftpchk7.txt");
}
