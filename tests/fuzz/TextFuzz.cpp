/*
 * Feeds generated XML and INI settings files to the persistence loader and checks how each load
 * answers. A maker function turns a seeded random generator and a kind number into a TextCase,
 * which carries the file body and the outcome to expect; TextTarget writes that body to its
 * temporary file, loads it into a fresh owner and passes the result to CheckLoad. The worker names
 * its step before a case is made and before it is loaded, so a hang can be placed. The DISABLED_
 * prefix keeps GoogleTest from running these tests unless disabled tests are asked for.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "persist/PersistTestSupport.h"
#include "persist/PersistenceImpl.h"

namespace {

constexpr DWORD kCaseLimit = 30000; // no progress for this long counts as a hang

// Texts that are no number of the value's type.
const char* const kUnconvertible[] = {"abc", "1.5x", "--1", "1..2",    "one",
                                      "#",   "Rate", "+-",  "1e99999", "2.5 3.5 x"};

struct Settings {
    int enable;
    double rate;
};

// Rates are quarters from 0.25 to 10: a draw of 9 gives 10 / 4 = 2.5. Quarters are exact in binary
// and fit the six digits of %g, so CheckLoad can compare the loaded rate for equality. A finer
// step could lose digits in Text and fail good loads.
Settings PickSettings(FuzzRandom& random) {
    static const int kEnable[] = {-1, 0, 1};
    return {kEnable[random.Below(3)], (1 + random.Below(40)) / 4.0};
}

std::string Text(double value) {
    char text[32];
    std::snprintf(text, sizeof(text), "%g", value);
    return text;
}

// What a load of a document of one kind may answer.
enum class Expect { Values, Failure, NoCrash, NotTheEntity };

// The settings are compared only under Expect::Values. Cases with another expectation still carry
// the drawn settings, even where the body holds different values.
struct TextCase {
    std::string body;
    Expect expect;
    Settings settings;
    std::string description;
};

// A failed ASSERT_EQ leaves only this function, so the values of a refused load are not compared,
// and the caller's loop goes on with the next case.
void CheckLoad(const TextCase& c, HRESULT hr, const CTestSettingsOwner& owner) {
    SCOPED_TRACE(c.description);
    switch (c.expect) {
    case Expect::Values:
        ASSERT_EQ(S_OK, hr);
        EXPECT_EQ(c.settings.enable, owner.Enable);
        EXPECT_EQ(c.settings.rate, owner.Rate);
        break;
    case Expect::Failure:
        EXPECT_TRUE(FAILED(hr)) << "loaded with 0x" << std::hex << hr << ", rate " << owner.Rate;
        break;
    case Expect::NotTheEntity:
        // Entities must never supply a value: the rate 3 only ever comes from one.
        if (SUCCEEDED(hr)) {
            // An owner whose rate was left alone passes here, because Load starts it at 7.
            EXPECT_NE(3.0, owner.Rate) << "a value came from an entity";
        }
        break;
    case Expect::NoCrash:
        break;
    }
}

// The prolog goes between the XML declaration and the root element, the one place where a DOCTYPE
// is allowed. The title 't' has to match the one LoadXmlFile asks for, or no case could expect
// Values.
std::string XmlDocument(const std::string& parameters, const std::string& prolog = "") {
    return "<?xml version='1.0'?>\n" + prolog + "<doc title='t'>\n<PARAMETERS>" + parameters +
           "</PARAMETERS>\n</doc>\n";
}

std::string XmlValues(const Settings& s) {
    return "<Enable>" + std::to_string(s.enable) + "</Enable><Rate>" + Text(s.rate) + "</Rate>";
}

// Builds the case for one kind number; the tests choose which numbers they use. Everything random
// comes from the passed generator, so the same seed, scale and entity path give the same case. A
// larger scale widens the size ranges, not the set of shapes.
TextCase MakeXmlCase(FuzzRandom& random, int kind, int scale, const std::string& entityFile) {
    const auto bound = static_cast<uint32_t>(scale);
    const Settings s = PickSettings(random);
    switch (kind) {
    case 0:
        return {XmlDocument(XmlValues(s)), Expect::Values, s, "plain"};
    case 1: {
        // Only one of the two values is bad and the other is valid, so a failure can be pinned on
        // the bad text. With rate true and "abc", the body holds Enable -1 and Rate abc.
        const std::string bad =
            kUnconvertible[random.Below(sizeof(kUnconvertible) / sizeof(kUnconvertible[0]))];
        const bool rate = random.OneIn(2);
        const std::string values = rate ? "<Enable>-1</Enable><Rate>" + bad + "</Rate>"
                                        : "<Enable>" + bad + "</Enable><Rate>2</Rate>";
        return {XmlDocument(values), Expect::Failure, s,
                std::string(rate ? "Rate" : "Enable") + " text '" + bad + "'"};
    }
    case 2: {
        // Many children before the values.
        const int children = static_cast<int>(random.Below(5000 * bound)) + 1000 * scale;
        // At scale 1 there are 1000 to 5999 children, alternating between an empty Rate and an
        // unrelated element. Values is still expected, so an empty Rate ahead of the real one must
        // neither supply the value nor end the search.
        std::string many;
        for (int i = 0; i < children; ++i) {
            many += i % 2 ? "<x>1</x>" : "<Rate/>";
        }
        return {XmlDocument(many + XmlValues(s)), Expect::Values, s,
                std::to_string(children) + " children"};
    }
    case 3: {
        // At scale 1 the nest is 1 to 3000 levels deep and stands either before or after the
        // values. A parser may refuse such depth, so both success and failure are accepted.
        const int depth = static_cast<int>(random.Below(3000 * bound)) + 1;
        std::string open, close;
        for (int i = 0; i < depth; ++i) {
            open += "<a>";
            close += "</a>";
        }
        const std::string inner =
            random.OneIn(2) ? open + close + XmlValues(s) : XmlValues(s) + open + "1" + close;
        return {XmlDocument(inner), Expect::NoCrash, s, std::to_string(depth) + " levels deep"};
    }
    case 4: {
        // Entity expansion: nested, internal, external.
        std::string prolog = "<!DOCTYPE doc [\n<!ENTITY r \"3\">\n";
        prolog += "<!ENTITY ext SYSTEM \"" + entityFile + "\">\n";
        prolog += "<!ENTITY l0 \"lollollollollollollollollollol\">\n";
        // Each level refers ten times to the one below it. Fully expanded, l4 is 10,000 copies of
        // l0 and l9 is a billion, so a loader that expands l9 runs into the watchdog or out of
        // memory.
        for (int i = 1; i < 10; ++i) {
            prolog += "<!ENTITY l" + std::to_string(i) + " \"";
            for (int j = 0; j < 10; ++j) {
                prolog += "&l" + std::to_string(i - 1) + ";";
            }
            prolog += "\">\n";
        }
        prolog += "]>\n";
        // The first two uses would yield a clean 3 if expanded, one from inside the document and
        // one from the entity file. The last puts a literal 3 behind expanded text, which catches
        // a loader that drops the entity and keeps the rest.
        static const char* const kUses[] = {"&r;", "&ext;", "&l9;", "&l4;3"};
        const std::string use = kUses[random.Below(4)];
        return {XmlDocument("<Enable>-1</Enable><Rate>" + use + "</Rate>", prolog),
                Expect::NotTheEntity, s, "entity " + use};
    }
    case 5: {
        static const char* const kEncodings[] = {"UTF-16", "bogus",    "ISO-8859-1",
                                                 "UTF-8",  "US-ASCII", "UTF-32"};
        static const char* const kNoise[] = {"\xC3\x28",     "\xFF\xFE",         "\xE2\x82",
                                             "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xC0\xAF"};
        const std::string encoding = kEncodings[random.Below(6)];
        // The declared encoding and the actual bytes are drawn separately, so they often disagree.
        // The noise replaces the title that LoadXmlFile looks for, so a load may fail for that
        // reason alone and just a crash or hang counts.
        std::string text = "<?xml version='1.0' encoding='" + encoding + "'?>\n<doc title='" +
                           kNoise[random.Below(6)] + "'><PARAMETERS>" + XmlValues(s) + "<n>" +
                           kNoise[random.Below(6)] + "</n></PARAMETERS></doc>";
        if (random.OneIn(3)) {
            text = std::string("\xFF\xFE") + text;
        }
        return {text, Expect::NoCrash, s, "encoding " + encoding};
    }
    case 6: {
        std::string text = XmlDocument(XmlValues(s));
        // One to eight bytes are overwritten. Positions may repeat and a new byte may equal the
        // old one, so the document can stay valid and no outcome can be demanded.
        const int flips = 1 + static_cast<int>(random.Below(8));
        for (int i = 0; i < flips; ++i) {
            text[random.Below(static_cast<uint32_t>(text.size()))] =
                static_cast<char>(random.Next());
        }
        if (random.OneIn(3)) {
            // The new length is below the current one, so this always cuts something off and may
            // leave an empty file.
            text.resize(random.Below(static_cast<uint32_t>(text.size())));
        }
        return {text, Expect::NoCrash, s, "mutated"};
    }
    default: {
        // A long text value: never a number.
        const std::string huge(1000 + random.Below(100000 * bound),
                               static_cast<char>('a' + random.Below(26)));
        return {XmlDocument("<Enable>-1</Enable><Rate>" + huge + "</Rate>"), Expect::Failure, s,
                "rate of " + std::to_string(huge.size()) + " letters"};
    }
    }
}

// A path of `length` characters in the temporary folder, below folders that do not exist.
std::string LongPath(size_t length, char leaf) {
    char folder[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, folder);
    std::string path = folder;
    // Each round adds 41 characters, and the resize below cuts the overshoot. From a 30-character
    // temporary folder, a length of 250 takes six rounds to 276 and is then cut to 250. Folder
    // names of 40 letters stay within the usual limit for one name, so the total length is what
    // gets tested.
    while (path.size() < length) {
        path += std::string(40, leaf) + "\\";
    }
    path.resize(length);
    return path;
}

// Loads generated files of the given kinds, one file per case, under a hang watchdog.
class TextTarget {
public:
    using Maker = std::function<TextCase(FuzzRandom&, int kind)>;
    using Loader = std::function<HRESULT(const std::string& path, CTestSettingsOwner* owner)>;

    // Only the name's pointer is kept, so the string must outlive the target; the tests pass
    // literals.
    TextTarget(const char* name, const char* leaf) : m_name(name), m_file(leaf) {
        InstallCrashReport();
        m_worker = m_watchdog.AddWorker(name);
    }

    void Run(uint32_t target, int baseCases, const std::vector<int>& kinds, const Maker& make,
             const Loader& load) {
        const int cases = FuzzCases(baseCases);
        for (int i = 0; i < cases; ++i) {
            // The seed depends only on the target number and the index, and a new generator is
            // made from it, so a case can be repeated without running the ones before it. The kind
            // is drawn from the same generator, ahead of the body.
            const uint64_t seed = FuzzSeed(target, i);
            FuzzCaseScope scope(m_name, seed);
            FuzzRandom random(seed);
            m_worker->Step("making a case");
            const TextCase c =
                make(random, kinds[random.Below(static_cast<uint32_t>(kinds.size()))]);
            Load(c, load);
            // Stops early once enough failures are on record, so that one broken behaviour does
            // not flood the output.
            if (FailureCount() >= kFailuresShown) {
                break;
            }
        }
    }

    // Writes, loads and checks one case. It extends the current case text, so a caller outside Run
    // has to set that text first. If the file cannot be written, the assertion returns before the
    // case is counted.
    void Load(const TextCase& c, const Loader& load) {
        SetCurrentCase(CurrentCase() + ", " + c.description);
        ASSERT_TRUE(m_file.WriteAll(c.body));
        CTestSettingsOwner owner(0, 7.0);
        m_worker->Step("loading");
        const HRESULT hr = load(m_file.Path(), &owner);
        ++m_cases;
        // Counts refusals whether or not the case expected one; the destructor reports the total.
        m_refused += FAILED(hr) ? 1 : 0;
        CheckLoad(c, hr, owner);
    }

    // Long paths: a load of a file that is not there fails; a save does not crash.
    void LongPaths(const Loader& load,
                   const std::function<void(const std::string&, CTestSettingsOwner*)>& save) {
        // The lengths sit around MAX_PATH, which is 260 with the terminating null, so 259 is the
        // longest classic path. Modulo 26 they give seven different letters, for example 'q' for
        // 250 and 'a' for 260.
        for (const size_t length : {size_t(250), size_t(259), size_t(260), size_t(261), size_t(300),
                                    size_t(1000), size_t(5000)}) {
            SetCurrentCase(std::string(m_name) + " long path " + std::to_string(length));
            m_worker->Step("long path");
            // A leaf of its own per length: no path is a prefix of another one.
            const std::string path = LongPath(length, static_cast<char>('a' + length % 26));
            CTestSettingsOwner owner(-1, 2.0);
            // Removes any file left at this path, since the load below must find nothing. The
            // second delete clears whatever the save managed to create.
            DeleteFileA(path.c_str());
            EXPECT_TRUE(FAILED(load(path, &owner))) << length;
            save(path, &owner);
            DeleteFileA(path.c_str());
            ++m_cases;
            ++m_refused;
        }
    }

    // Reporting from the destructor covers a test that an assertion ends early.
    ~TextTarget() { ReportCases(m_name, m_cases, m_refused); }

    Watchdog::Worker* Worker() { return m_worker; }

private:
    const char* m_name;
    CTempFile m_file;
    Watchdog m_watchdog{kCaseLimit};
    Watchdog::Worker* m_worker = nullptr;
    int m_cases = 0;
    int m_refused = 0;
};

// A new persistence object for each load keeps state in that object from passing between cases.
HRESULT LoadXmlFile(const std::string& path, CTestSettingsOwner* owner) {
    CQKPersistenceImpl persistence;
    return persistence.LoadXml(path.c_str(), "t", owner);
}

HRESULT LoadIniFile(const std::string& path, CTestSettingsOwner* owner) {
    CQKPersistenceImpl persistence;
    return persistence.LoadIni(path.c_str(), "S", owner);
}

// Value texts in XML: numbers load, anything else fails the load.
TEST(FuzzTarget, DISABLED_XmlValues) {
    TextTarget target("xml values", "values.xml");
    const int scale = ReliabilityScale();
    // Kind 7 reaches the default branch with its long rate. The entity path can be empty because
    // kind 4, its only user, is not in the list.
    target.Run(
        5, 150, {0, 1, 6, 7},
        [scale](FuzzRandom& random, int kind) { return MakeXmlCase(random, kind, scale, ""); },
        LoadXmlFile);
}

// Document structure: many children, depth, entities and DOCTYPE, encodings, long paths.
TEST(FuzzTarget, DISABLED_XmlDocuments) {
    TextTarget target("xml documents", "documents.xml");
    // Must stay alive until Run returns, because the generated DOCTYPE points to this file on
    // disk.
    CTempFile entity("entity.txt");
    ASSERT_TRUE(entity.WriteAll("3"));
    const int scale = ReliabilityScale();
    const std::string entityPath = entity.Path();
    target.Run(
        9, 100, {0, 2, 3, 4, 5},
        [scale, &entityPath](FuzzRandom& random, int kind) {
            return MakeXmlCase(random, kind, scale, entityPath);
        },
        LoadXmlFile);
    // The title grows along with the path, so a 5000-character path is saved under a
    // 5000-character title.
    target.LongPaths(LoadXmlFile, [](const std::string& path, CTestSettingsOwner* owner) {
        CQKPersistenceImpl persistence;
        persistence.SaveXml(path.c_str(), std::string(path.size(), 'T').c_str(), owner);
    });
    // A document as large as a user may keep: a lookup linear in its children ends well
    // inside the watchdog's limit.
    const Settings s = {-1, 2.5};
    std::string many;
    for (int i = 0; i < 50000; ++i) {
        many += i % 2 ? "<x>1</x>" : "<Rate/>";
    }
    // Replaces the text left by the last long path; otherwise Load would append this description
    // to it.
    SetCurrentCase("xml documents: 50000 children");
    target.Load({XmlDocument(many + XmlValues(s)), Expect::Values, s, "50000 children"},
                LoadXmlFile);
}

// The INI counterpart of MakeXmlCase, with the same expectations but its own kind numbers. The
// section S is the one LoadIniFile reads.
TextCase MakeIniCase(FuzzRandom& random, int kind, int scale) {
    const auto bound = static_cast<uint32_t>(scale);
    const Settings s = PickSettings(random);
    const std::string values =
        "Enable=" + std::to_string(s.enable) + "\r\nRate=" + Text(s.rate) + "\r\n";
    switch (kind) {
    case 0:
        return {"[S]\r\n" + values, Expect::Values, s, "plain"};
    case 1: {
        const std::string bad =
            kUnconvertible[random.Below(sizeof(kUnconvertible) / sizeof(kUnconvertible[0]))];
        const bool rate = random.OneIn(2);
        const std::string text = rate ? "[S]\r\nEnable=-1\r\nRate=" + bad + "\r\n"
                                      : "[S]\r\nEnable=" + bad + "\r\nRate=2\r\n";
        return {text, Expect::Failure, s,
                std::string(rate ? "Rate" : "Enable") + " text '" + bad + "'"};
    }
    case 2: {
        // At scale 1, between 1 and 2000 unrelated keys stand before the real ones, and both
        // values must still be found.
        const int keys = static_cast<int>(random.Below(2000 * bound)) + 1;
        std::string text = "[S]\r\n";
        for (int i = 0; i < keys; ++i) {
            text += "k" + std::to_string(i) + "=" + std::to_string(i) + "\r\n";
        }
        return {text + values, Expect::Values, s, std::to_string(keys) + " keys"};
    }
    case 3: {
        // The long line comes before the values, so a reader that limits line length may lose
        // them; either answer is accepted.
        const std::string line(1000 + random.Below(60000 * bound), 'q');
        return {"[S]\r\nOther=" + line + "\r\n" + values, Expect::NoCrash, s,
                "line of " + std::to_string(line.size())};
    }
    case 4: {
        // The text is all letters, so even a reader that cuts it to a fixed buffer is left with
        // something that is no number.
        const std::string huge(300 + random.Below(20000 * bound), 'z');
        return {"[S]\r\nEnable=-1\r\nRate=" + huge + "\r\n", Expect::Failure, s,
                "rate of " + std::to_string(huge.size()) + " letters"};
    }
    default: {
        std::vector<BYTE> noise = random.Bytes(random.Below(4000));
        // Half of the cases put the noise inside section S, where the loader looks for its keys;
        // the others have no header in front.
        std::string text = random.OneIn(2) ? "[S]\r\n" : "";
        text.append(noise.begin(), noise.end());
        return {text, Expect::NoCrash, s, "noise"};
    }
    }
}

// Value texts in INI files: numbers load, anything else fails the load.
TEST(FuzzTarget, DISABLED_IniValues) {
    TextTarget target("ini values", "values.ini");
    const int scale = ReliabilityScale();
    target.Run(
        6, 200, {0, 1, 4},
        [scale](FuzzRandom& random, int kind) { return MakeIniCase(random, kind, scale); },
        LoadIniFile);
}

// File structure: many keys, long lines, noise, long paths and section names.
TEST(FuzzTarget, DISABLED_IniFiles) {
    TextTarget target("ini files", "files.ini");
    const int scale = ReliabilityScale();
    target.Run(
        10, 200, {0, 2, 3, 5},
        [scale](FuzzRandom& random, int kind) { return MakeIniCase(random, kind, scale); },
        LoadIniFile);
    // The section name is as long as the path, and it is used for a load as well as a save. Both
    // results are ignored, as only a crash or hang matters here.
    target.LongPaths(LoadIniFile, [](const std::string& path, CTestSettingsOwner* owner) {
        CQKPersistenceImpl persistence;
        persistence.SaveIni(path.c_str(), std::string(path.size(), 'S').c_str(), owner);
        persistence.LoadIni(path.c_str(), std::string(path.size(), 'S').c_str(), owner);
    });
}

} // namespace
