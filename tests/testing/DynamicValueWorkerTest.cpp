/*
 * Checks inline scripts, the ${=…} placeholders, on two levels. The engine tests call the
 * evaluator directly and pin its syntax, its errors and the names a script can't reach. The worker
 * tests send batches to the thread that hosts it and check what happens around a batch: order,
 * language, time limit, memory and shutdown. Most of them go through expandAll, which turns a
 * failed batch into a result for each text; those using runBatch see the failure itself. After
 * each forced end a simple script must work again.
 */
#include "testing/sandbox/DynamicValueEngine.h"
#include "testing/DynamicValueWorker.h"

#include "support/Await.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <memory>
#include <regex>

namespace quillmar::testing {
namespace {

using Strings = std::vector<std::string>;

// The property self contains its own placeholder, so expanding it can't end by itself and has to
// hit the nesting limit.
model::ExpansionSnapshot sampleSnapshot() {
    model::ExpansionSnapshot snapshot;
    snapshot.scopes.Project = {{"host", "example.org"}, {"self", "${self}"}};
    snapshot.system = {{"user.name", "anna"}};
    return snapshot;
}

// Sends a batch of one and returns its single result. The engine gets the language as an argument
// and doesn't read it from the catalogue here; German is the default, so the messages are German
// where a test doesn't pass English.
model::ExpansionResult expandWith(DynamicValueEngine& engine, const std::string& text,
                                  const model::ExpansionSnapshot& snapshot = sampleSnapshot(),
                                  model::Language language = model::Language::De) {
    return engine.expandBatch({text}, snapshot, language).front();
}

class DynamicValueEngineTest : public ::testing::Test {
protected:
    DynamicValueEngine engine;
};

// Scripts are JavaScript with some Groovy forms on top: def, typed declarations and casts, where
// (int)(7 / 2) cuts 3.5 to 3. The last expression is the value; null, undefined and an empty
// script give an empty text. plus and minus count days, so from 1 January 1970 they lead to the
// 3rd and to 31 December. A brace inside a string doesn't end the placeholder, and a blocked name
// such as fetch is merely undefined, not an error.
TEST_F(DynamicValueEngineTest, evaluatesInlineScripts) {
    struct Case {
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"${=1+1}", "2"},
        {"[${=}]", "[]"},
        {"${=null}${=undefined}", ""},
        {"${=def n = 5; n * 2}", "10"},
        {"${=(int)(7 / 2)}", "3"},
        {"${=(String) 42}", "42"},
        {"${=String s = 'a'\nint i = 2\ns + i}", "a2"},
        {"${=new Date(0).format(\"yyyy-MM-dd'T'HH:mm:ss.SSSX\", \"UTC\")}", "1970-01-01T00:00:00.000Z"},
        {"${=new Date(0).format(\"EEEE d. MMMM yyyy\", \"UTC\")}", "Donnerstag 1. Januar 1970"},
        {"${=new Date(0).plus(2).format('dd', 'UTC')}/${=new Date(0).minus(1).format('dd', 'UTC')}", "03/31"},
        {"${=fetch}", ""},
        {"${=context.expand('${#Project#host}')}", "example.org"},
        {"${=System.getProperty('user.name')}|${=System.getProperty('no.such.property')}", "anna|"},
        {"${=System.lineSeparator() === '\\n'}", "true"},
        {"${=System.currentTimeMillis() > 1.6e12 && Number.isInteger(System.nanoTime())}", "true"},
        {"${=java.util.UUID === UUID && java.util.Date === Date && java.util.Random === Random}", "true"},
        {"${=def r = new Random(); def i = r.nextInt(); def b = r.nextInt(10);"
         " i >= -2147483648 && i < 2147483648 && Number.isInteger(i) && b >= 0 && b < 10 &&"
         " typeof r.nextBoolean() === 'boolean' && r.nextDouble() < 1 && Number.isInteger(r.nextLong())}",
         "true"},
        {"${=log.info('a'); log.warn('b'); log.error('c'); log.debug('d'); 'logged'}", "logged"},
        {"${=var list = [1, 2, 3]\nlist.map(x => x * 2).join(',')}", "2,4,6"},
        {"${=\"}\" + '{'}", "}{"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto result = expandWith(engine, c.text);
        EXPECT_EQ(result.text, c.expected);
        // The message is read only when the expectation fails, and then the list has a first
        // entry.
        EXPECT_TRUE(result.errors.empty()) << result.errors.front();
        EXPECT_TRUE(result.unresolved.empty());
    }
}

// A failing script leaves an empty text at its place, and the text and scripts around it are still
// processed. The error repeats the whole placeholder before the reason, so the culprit can be
// found in a text with several. A thrown value that isn't an Error is shown as it is.
TEST_F(DynamicValueEngineTest, reportsFailingScriptsAndLeavesTheRestAlone) {
    struct Case {
        std::string text;
        std::string expected;
        std::string error;
    };
    const Case cases[] = {
        {"a${=new Date().format(\"Q\")}b", "ab",
         "${=new Date().format(\"Q\")}: Datumsformat: Buchstabe „Q“ wird nicht unterstützt"},
        {"${=(function () { throw new Error('boom') })()}|${=1}", "|1",
         "${=(function () { throw new Error('boom') })()}: boom"},
        {"${=(function () { throw 'plain' })()}", "", "${=(function () { throw 'plain' })()}: plain"},
        {"${=noSuchName}", "", "${=noSuchName}: noSuchName is not defined"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto result = expandWith(engine, c.text);
        EXPECT_EQ(result.text, c.expected);
        EXPECT_EQ(result.errors, Strings{c.error});
    }
    // The wording comes from the script engine's parser, so only the number of errors is compared.
    EXPECT_EQ(expandWith(engine, "${=if (}").errors.size(), 1U) << "a syntax error fails the script";
}

// A nested expansion adds its findings to the lists of the outer result, though the script itself
// sees only the text. The unknown name becomes empty and is listed as unresolved, while the
// circular one stays in the text as written and is listed as an error.
TEST_F(DynamicValueEngineTest, expandsThroughTheContextWithTheEnclosingLists) {
    const auto result = expandWith(engine, "${=context.expand('${missing}/${self}') + '!'}", sampleSnapshot(),
                                   model::Language::En);
    EXPECT_EQ(result.text, "/${self}!");
    EXPECT_EQ(result.unresolved, Strings{"missing"});
    ASSERT_EQ(result.errors.size(), 1U);
    EXPECT_EQ(result.errors[0], "${self}: nested too deeply (circular reference?)");
}

// The string expands to a script that expands the same string again. Nested scripts share the
// global object, which is how they find s. The nesting limit ends the chain, and the error appears
// once, not for each level.
TEST_F(DynamicValueEngineTest, boundsScriptsThatExpandThemselvesWithoutEnd) {
    const auto result =
        expandWith(engine, "${=this.s = '${=context.expand(this.s)}'; context.expand(this.s)}",
                   sampleSnapshot(), model::Language::En);
    EXPECT_EQ(result.text, "");
    EXPECT_EQ(result.errors, Strings{"${=context.expand(this.s)}: nested too deeply (circular reference?)"});
}

TEST_F(DynamicValueEngineTest, makesRandomVersionFourUuids) {
    const auto first = expandWith(engine, "${=UUID.randomUUID()}").text;
    const auto second = expandWith(engine, "${=java.util.UUID.randomUUID().toString()}").text;
    // The third group begins with the version digit 4, and the fourth with 8, 9, a or b, which
    // mark the variant. With 32 digits and four hyphens the length is 36.
    const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    EXPECT_EQ(first.size(), 36U);
    EXPECT_TRUE(std::regex_match(first, uuid)) << first;
    EXPECT_TRUE(std::regex_match(second, uuid)) << second;
    EXPECT_NE(first, second);
}

// A script gets neither network, storage, timers and modules nor the host's own objects. typeof is
// used because it gives “undefined” for a missing name without throwing. The table then tries to
// bring a name back by assigning, deleting, redefining, using the prototype chain and compiling
// new code; the name has to stay undefined each time.
TEST_F(DynamicValueEngineTest, offersNoWayOut) {
    const char* absent[] = {"fetch",
                            "XMLHttpRequest",
                            "WebSocket",
                            "EventSource",
                            "importScripts",
                            "indexedDB",
                            "caches",
                            "WebTransport",
                            "BroadcastChannel",
                            "Worker",
                            "SharedWorker",
                            "Qt",
                            "console",
                            "print",
                            "require",
                            "process",
                            "setTimeout",
                            "localStorage",
                            "bridge",
                            "gc"};
    for (const char* name : absent) {
        SCOPED_TRACE(name);
        EXPECT_EQ(expandWith(engine, std::string("${=typeof ") + name + "}").text, "undefined");
    }
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"assigning the name", "${=fetch = function () { return 1 }; typeof fetch}", "undefined"},
        {"deleting the name", "${=delete this.fetch; typeof this.fetch}", "undefined"},
        {"redefining the name",
         "${=try { Object.defineProperty(this, 'fetch', { value: 1 }) } catch (e) {}; typeof fetch}",
         "undefined"},
        {"on the prototype chain", "${=typeof Object.prototype.XMLHttpRequest}", "undefined"},
        {"through a new function", "${=Function('return typeof WebSocket')()}", "undefined"},
        {"the format helper is no bridge", "${=typeof Date.prototype.format.call}", "function"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(expandWith(engine, c.text).text, c.expected);
    }
    // Dynamic import is syntax and not a name, so typeof can't test it; it has to fail as a script
    // error.
    const auto import = expandWith(engine, "${=import('/etc/hostname')}");
    EXPECT_EQ(import.text, "");
    EXPECT_EQ(import.errors.size(), 1U) << "modules cannot be loaded";
}

class DynamicValueWorkerTest : public ::testing::Test {
protected:
    // Several tests here switch to English, and the messages of the next one depend on this reset.
    void TearDown() override { model::MessageCatalogue::instance().setCurrentLanguage(model::Language::De); }

    // A new worker for each test, so workersStarted() counts from zero.
    DynamicValueWorker worker;
};

// The messages follow the catalogue's language at the time of the batch, but day and month names
// stay German in both rounds, since the format doesn't depend on the language of the program.
TEST_F(DynamicValueWorkerTest, expandsABatchOnItsThreadInTheUiLanguage) {
    for (const auto language : {model::Language::De, model::Language::En}) {
        model::MessageCatalogue::instance().setCurrentLanguage(language);
        const auto results = test::await(model::expandAll(
            {"${=new Date(0).format(\"EEEE d. MMMM yyyy\", \"UTC\")}", "${#Project#host}", "${self}"},
            sampleSnapshot(), &worker));
        ASSERT_EQ(results.size(), 3U);
        EXPECT_EQ(results[0].text, "Donnerstag 1. Januar 1970");
        EXPECT_EQ(results[1].text, "example.org");
        ASSERT_EQ(results[2].errors.size(), 1U);
        EXPECT_EQ(results[2].errors[0], language == model::Language::En
                                            ? "${self}: nested too deeply (circular reference?)"
                                            : "${self}: zu tief verschachtelt (Kreisbezug?)");
    }
    EXPECT_EQ(worker.workersStarted(), 1) << "the worker is reused";
}

TEST_F(DynamicValueWorkerTest, answersConcurrentBatchesEachWithItsOwnResults) {
    auto first = worker.runBatch({"${=1+1}", "${=2+2}"}, sampleSnapshot());
    auto second = worker.runBatch({"${=3+3}"}, sampleSnapshot());
    // The second batch is awaited first on purpose: the results must belong to their own batch,
    // whatever the order in which they are collected.
    const auto secondResults = test::await(std::move(second));
    const auto firstResults = test::await(std::move(first));
    ASSERT_TRUE(firstResults.ok());
    ASSERT_TRUE(secondResults.ok());
    ASSERT_EQ(firstResults->size(), 2U);
    EXPECT_EQ((*firstResults)[0].text, "2");
    EXPECT_EQ((*firstResults)[1].text, "4");
    ASSERT_EQ(secondResults->size(), 1U);
    EXPECT_EQ((*secondResults)[0].text, "6");
}

// The second script tries to catch the interruption and goes on looping, so a limit that a script
// could handle as an exception wouldn't end it. The thread must be given up with the batch, and
// the next batch gets a new one.
TEST_F(DynamicValueWorkerTest, abandonsARunawayBatchAndStartsAFreshWorker) {
    model::MessageCatalogue::instance().setCurrentLanguage(model::Language::En);
    const std::string runaways[] = {"${=for(;;){}; 1}",
                                    "${=try { for (;;) {} } catch (e) {}; while (true) {}; 1}"};
    int expectedWorkers = 1;
    for (const auto& runaway : runaways) {
        SCOPED_TRACE(runaway);
        QElapsedTimer clock;
        clock.start();
        const auto results =
            test::await(model::expandAll({runaway, "${#Project#host}"}, sampleSnapshot(), &worker));
        const auto elapsed = clock.elapsed();
        // The limit is one second; the lower bound allows for timer tolerance and the upper one
        // for slow machines.
        EXPECT_GE(elapsed, 900);
        EXPECT_LT(elapsed, 20000);
        ASSERT_EQ(results.size(), 2U);
        EXPECT_EQ(results[0].text, "");
        // Cuts off the leading “${” and the closing brace: “${=for(;;){}; 1}” has 16 characters,
        // and the 13 from index 2 are “=for(;;){}; 1”.
        EXPECT_EQ(results[0].unresolved, Strings{runaway.substr(2, runaway.size() - 3)});
        EXPECT_EQ(results[0].errors, Strings{"Inline script aborted after 1 s"});
        EXPECT_EQ(results[1].text, "example.org") << "in-place results replace the whole batch";
        // The failure belongs to the batch, so the harmless text carries the same error although
        // its own value is right.
        EXPECT_EQ(results[1].errors, Strings{"Inline script aborted after 1 s"});

        const auto after = test::await(model::expandAll({"${=6*7}"}, sampleSnapshot(), &worker));
        EXPECT_EQ(after.front().text, "42");
        // Counts one more worker for each runaway: two after the first, three after the second.
        ++expectedWorkers;
        EXPECT_EQ(worker.workersStarted(), expectedWorkers);
    }
}

// A batch that waits behind a runaway fails with the same message, although its own script is
// trivial. Both waiting callers must get an answer, and a batch sent afterwards must succeed. The
// messages are German because this test leaves the language alone.
TEST_F(DynamicValueWorkerTest, batchesQueuedBehindARunawayTimeOutInTurn) {
    auto runaway = worker.runBatch({"${=while (true) {}; 1}"}, sampleSnapshot());
    auto queued = worker.runBatch({"${=1+1}"}, sampleSnapshot());
    const auto runawayResult = test::await(std::move(runaway));
    const auto queuedResult = test::await(std::move(queued));
    ASSERT_FALSE(runawayResult.ok());
    EXPECT_EQ(runawayResult.error(), "Inline-Skript nach 1 s abgebrochen");
    ASSERT_FALSE(queuedResult.ok());
    EXPECT_EQ(queuedResult.error(), "Inline-Skript nach 1 s abgebrochen");

    const auto next = test::await(worker.runBatch({"${=1+1}"}, sampleSnapshot()));
    ASSERT_TRUE(next.ok());
    EXPECT_EQ(next->front().text, "2");
}

TEST_F(DynamicValueWorkerTest, endsAllocationBombsAndGoesOn) {
    model::MessageCatalogue::instance().setCurrentLanguage(model::Language::En);
    // The first script asks for a string of more than 2 to the power of 30 characters in one go;
    // the second fills memory in steps and could go on without end. For the second only the number
    // of errors is compared, not the reason.
    const std::string bombs[] = {R"(${=("x".repeat(2**30)+"y").length})",
                                 "${=const all = []; for (;;) all.push(new Array(1000000).fill(1.5))}"};
    for (const auto& bomb : bombs) {
        SCOPED_TRACE(bomb);
        const auto results = test::await(model::expandAll({bomb, "${#Project#host}"}, sampleSnapshot(), &worker));
        ASSERT_EQ(results.size(), 2U);
        EXPECT_EQ(results[0].text, "");
        ASSERT_EQ(results[0].errors.size(), 1U);
        // The cap or the limit, whichever comes first; one native allocation ends at the cap.
        if (bomb.find("repeat") != std::string::npos) {
            EXPECT_EQ(results[0].errors[0], "Inline script aborted: it used too much memory or ended the sandbox");
        }
        EXPECT_EQ(results[1].text, "example.org");
        // A worker must be usable again after each script, so the loop's next round doesn't start
        // from a broken one.
        EXPECT_EQ(test::await(model::expandAll({"${=6*7}"}, sampleSnapshot(), &worker)).front().text, "42");
    }
}

// Stands outside the fixture because the worker has to be destroyed in the middle of the test.
TEST(DynamicValueWorkerLifetimeTest, stopsARunningScriptWhenDestroyed) {
    auto worker = std::make_unique<DynamicValueWorker>();
    auto running = worker->runBatch({"${=for (;;) {}; 1}"}, sampleSnapshot());
    // Gives the script time to start. 100 ms is well below the one-second limit, so the
    // destruction ends the script and not the timeout.
    test::runEventLoopFor(std::chrono::milliseconds(100));
    worker.reset();  // joins the thread: returns only because the script was interrupted
    // The pending batch outlives its worker and must still complete, with an error; otherwise this
    // wait would have no end.
    const auto result = test::await(std::move(running));
    EXPECT_FALSE(result.ok());
}

}  // namespace
}  // namespace quillmar::testing
