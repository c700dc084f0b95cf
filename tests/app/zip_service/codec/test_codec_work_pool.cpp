// Ordered jobs: results come back in the order given, the window bounds what is in flight,
// and a long job at the front does not keep the workers from the jobs behind it.

#include "zip_service/codec/codec_error.h"
#include "zip_service/codec/work_pool.h"

#include <QTest>

#include <atomic>
#include <chrono>
#include <random>

using namespace zip_service::codec;

class TestCodecWorkPool : public QObject {
    Q_OBJECT

private slots:
    void results_in_order_within_the_window_data();
    void results_in_order_within_the_window();
    void long_front_job_leaves_the_rest_running();
    void failing_job_reaches_the_caller_in_turn_data();
    void failing_job_reaches_the_caller_in_turn();
};

void TestCodecWorkPool::results_in_order_within_the_window_data()
{
    QTest::addColumn<int>("jobs");
    QTest::addColumn<int>("bytes");
    QTest::newRow("default window") << 0 << 0;
    QTest::newRow("three jobs") << 3 << 0;
    QTest::newRow("100 bytes") << 0 << 100;
    QTest::newRow("32 jobs or 100 bytes") << 32 << 100;
}

void TestCodecWorkPool::results_in_order_within_the_window()
{
    QFETCH(int, jobs);
    QFETCH(int, bytes);
    const std::size_t max_jobs = jobs ? std::size_t(jobs) : 2 * std::size_t {resolve_threads(2)} + 1;
    constexpr int kCount = 400;
    std::vector<std::size_t> sizes(kCount);
    std::mt19937 random(7);
    for (std::size_t& size : sizes)
        size = random() % 60 + 1;

    std::vector<int> order;
    std::size_t given = 0;
    std::size_t held = 0;  // bytes of the jobs given and not consumed
    bool within = true;
    OrderedJobs<int> ordered(2,
                             [&](int i) {
                                 order.push_back(i);
                                 held -= sizes[std::size_t(i)];
                             },
                             {std::size_t(jobs), std::size_t(bytes)});
    for (int i = 0; i < kCount; ++i) {
        const unsigned work = random() % 20000;
        ordered.run(
            [i, work] {
                volatile unsigned sink = 0;
                for (unsigned k = 0; k < work; ++k)
                    sink = sink + k;
                return i;
            },
            JobTurn::MoreFollow, sizes[std::size_t(i)]);
        ++given;
        held += sizes[std::size_t(i)];
        const std::size_t in_flight = given - order.size();
        // A job larger than the whole window still goes, alone.
        within = within && in_flight <= max_jobs && (!bytes || held <= std::size_t(bytes) || in_flight == 1);
    }
    ordered.drain();
    QVERIFY(within);
    QCOMPARE(int(order.size()), kCount);
    for (int i = 0; i < kCount; ++i)
        QCOMPARE(order[std::size_t(i)], i);
}

void TestCodecWorkPool::long_front_job_leaves_the_rest_running()
{
    constexpr int kBehind = 12;
    std::atomic<int> finished_behind {0};
    bool front_saw_them = false;
    OrderedJobs<bool> ordered(2, [&](bool saw) { front_saw_them = front_saw_them || saw; }, {kBehind + 1, 0});
    // The front job waits for every job behind it; a bounded wait keeps a fault from hanging the test.
    ordered.run(
        [&] {
            const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (finished_behind.load() < kBehind && std::chrono::steady_clock::now() < give_up)
                std::this_thread::yield();
            return finished_behind.load() == kBehind;
        },
        JobTurn::MoreFollow);
    for (int i = 0; i < kBehind; ++i)
        ordered.run(
            [&] {
                ++finished_behind;
                return false;
            },
            JobTurn::MoreFollow);
    ordered.drain();
    QVERIFY(front_saw_them);
}

void TestCodecWorkPool::failing_job_reaches_the_caller_in_turn_data()
{
    QTest::addColumn<unsigned>("threads");
    QTest::newRow("inline") << 1u;
    QTest::newRow("two workers") << 2u;
}

// A job's exception is thrown on the caller's thread once the results before it are
// consumed, with its own kind and text; the queue can then be dropped while the jobs
// behind it still run.
void TestCodecWorkPool::failing_job_reaches_the_caller_in_turn()
{
    QFETCH(unsigned, threads);
    constexpr int kFailing = 7;
    std::vector<int> consumed;
    std::atomic<int> ran {0};
    try {
        OrderedJobs<int> ordered(threads, [&](int i) { consumed.push_back(i); });
        for (int i = 0; i < 20; ++i)
            ordered.run(
                [i, &ran] {
                    ++ran;
                    if (i == kFailing)
                        throw CodecError(CodecFault::Failed, "job failed");
                    return i;
                },
                JobTurn::MoreFollow);
        ordered.drain();
        QFAIL("no job failed");
    } catch (const CodecError& e) {
        QCOMPARE(e.fault(), CodecFault::Failed);
        QCOMPARE(QByteArray(e.what()), QByteArray("job failed"));
    }
    QCOMPARE(int(consumed.size()), kFailing);
    for (int i = 0; i < kFailing; ++i)
        QCOMPARE(consumed[std::size_t(i)], i);
    // Jobs already given when the failure surfaced ran to their end before the drop returned.
    QVERIFY(ran.load() >= kFailing + 1);
}

QTEST_GUILESS_MAIN(TestCodecWorkPool)
#include "test_codec_work_pool.moc"
