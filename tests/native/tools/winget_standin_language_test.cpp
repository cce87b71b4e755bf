// The stand-in winget in the user's display language (HALVORN_WINGET_LANG): titles, labels and
// messages are winget's own published translations, written out here as winget prints them; the
// English output stays byte for byte what it was before the knob existed (the recordings under
// fixtures/standin_english).
#include "platform/process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The path is fixed by the build through a macro, so the tests run whichever binary the build
// names.
const std::string winget = HALVORN_WINGET_STANDIN;

// Binary mode keeps the bytes as they are on disk, which the byte for byte comparisons need. A
// file that cannot be opened reads as the empty string, so a missing recording shows up as a
// mismatch with what was printed.
std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Without a newline find gives npos and substr then returns the whole text, so one unterminated
// line and an empty output both work. The newline itself is left out.
std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

class StandinLanguage : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test name keep test processes running side by side out of each
        // other's folders.
        m_dir = fs::temp_directory_path()
            / ("standin_language_" + std::to_string(::getpid()) + "_"
                + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A folder left by an aborted run with the same process id would otherwise bring its old
        // files into this test.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        // Two installed packages of the catalogue (one with an upgrade) and one from elsewhere
        // whose id and version hold blanks.
        std::ofstream(m_dir / "installed.json")
            << R"([{"id":"Tencent.QQ","version":"9.8"},{"id":"7zip.7zip","version":"26.06"},)"
               R"({"id":"Contoso Player_is1","version":"3.1 beta 2","name":"Contoso Player"}])";
        ::setenv("HALVORN_WINGET_STATE", (m_dir / "installed.json").c_str(), 1);
        ::unsetenv("HALVORN_WINGET_LANG");
        ::unsetenv("HALVORN_WINGET_WIDTH");
        ::unsetenv("HALVORN_WINGET_SPINNER");
        ::unsetenv("HALVORN_WINGET_LAYOUT");
    }

    void TearDown() override
    {
        // The environment belongs to the whole process, so a knob left set here would still be set
        // when other tests of this binary run.
        for (const char* name : { "HALVORN_WINGET_STATE", "HALVORN_WINGET_LANG", "HALVORN_WINGET_WIDTH",
                 "HALVORN_WINGET_SPINNER", "HALVORN_WINGET_LAYOUT" })
            ::unsetenv(name);
        fs::remove_all(m_dir);
    }

    // What the stand-in prints for `args`.
    static std::string run(const std::vector<std::string>& args)
    {
        auto ran = platform::process::run_captured(winget, args,
            platform::process::Timeout::from(std::chrono::seconds(30)));
        // EXPECT is used because ASSERT cannot return from a function with a result. After a
        // failure the empty string goes back to the caller, whose own comparison then usually
        // fails as well.
        EXPECT_TRUE(ran.ok()) << (ran.ok() ? "" : ran.error());
        return ran.ok() ? ran.value().out : std::string();
    }

    // The same without the spinner, in `language`.
    static std::string run_in(const std::string& language, const std::vector<std::string>& args)
    {
        ::setenv("HALVORN_WINGET_LANG", language.c_str(), 1);
        ::setenv("HALVORN_WINGET_SPINNER", "0", 1);
        // Both variables stay set after the return, so a later plain run() in the same test still
        // has this language and no spinner. A test that wants the defaults back must unset them
        // itself.
        return run(args);
    }

    fs::path m_dir;
};

// Calls run() and not run_in(), because run_in() sets the spinner knob to 0 and the recordings are
// compared with what is printed when that knob is not set at all.
TEST_F(StandinLanguage, EnglishIsWhatItWasBeforeTheKnob)
{
    // One command line, the recording its output must equal, and the width to set. A null width
    // means the variable is unset, which is not the same as setting it to an empty text.
    struct Case {
        std::vector<std::string> args;
        const char* recording;
        const char* width;
    };
    const std::vector<Case> cases {
        { { "search", "Alibaba" }, "search_alibaba.txt", nullptr },
        { { "search", "网易", "-s", "winget" }, "search_netease.txt", nullptr },
        { { "search", "Alibaba" }, "search_narrow.txt", "40" },
        { { "search", "a", "-n", "2" }, "search_truncated.txt", nullptr },
        { { "list" }, "list.txt", nullptr },
        { { "list", "No.Such" }, "list_none.txt", nullptr },
        { { "show", "Tencent.QQ" }, "show_qq.txt", nullptr },
        { { "show", "DerellLicht.PrettyReMark" }, "show_zip.txt", nullptr },
        { { "show", "Alibaba" }, "show_multiple.txt", nullptr },
        { { "show", "No.Such.Package" }, "show_none.txt", nullptr },
        { { "show", "Tencent.QQ", "--versions" }, "show_versions.txt", nullptr },
        { { "show", "Tencent.QQ", "-v", "0.0" }, "show_no_version.txt", nullptr },
    };
    const fs::path recordings = fs::path(HALVORN_FIXTURES) / "standin_english";
    for (const Case& c : cases) {
        // The width is set or cleared anew for every case. Otherwise the 40 of search_narrow.txt
        // would carry over into search_truncated.txt and the cases after it.
        if (c.width)
            ::setenv("HALVORN_WINGET_WIDTH", c.width, 1);
        else
            ::unsetenv("HALVORN_WINGET_WIDTH");
        EXPECT_EQ(run(c.args), read_file(recordings / c.recording)) << c.recording;
    }
    ::unsetenv("HALVORN_WINGET_WIDTH");

    // English by name, an empty knob and tags of no known language answer the same.
    for (std::string language : { "en", "en-US", "", "xx-YY", "klingon" }) {
        ::setenv("HALVORN_WINGET_LANG", language.c_str(), 1);
        // These four recordings belong to cases without a width, which is why clearing the width
        // once before the loop is enough.
        for (const char* recording : { "search_alibaba.txt", "list.txt", "show_qq.txt", "show_none.txt" }) {
            // The arguments are taken from the table above so that a recording and its command
            // line are paired in one place. The result of find_if is dereferenced at once, so each
            // name in this list must also be in the table.
            const Case& c = *std::find_if(cases.begin(), cases.end(),
                [&](const Case& x) { return std::string(x.recording) == recording; });
            // The quotes around the language make the empty tag visible in a failure message.
            EXPECT_EQ(run(c.args), read_file(recordings / recording)) << "'" << language << "' " << recording;
        }
    }
}

TEST_F(StandinLanguage, TitlesLabelsAndMessagesAreWingetsTranslations)
{
    // The texts one language must show. The titles are in column order, and installer_type
    // includes its two leading blanks because it is compared as a whole line.
    struct Case {
        const char* language;
        std::vector<std::string> titles; // search: name, id, version, source
        const char* available;           // list
        const char* found;
        const char* installer_type; // the indented line of the installer block
        const char* no_package;
        const char* multiple;
    };
    const std::vector<Case> cases {
        { "zh-CN", { "名称", "ID", "版本", "源" }, "可用", "已找到", "  安装程序类型： nullsoft",
            "找不到与输入条件匹配的程序包。", "找到多个与输入条件匹配的程序包。请修改输入。" },
        // The traditional Chinese and French translations have no `show` labels: English ones stand
        // in for them, as winget's resource lookup falls back to English.
        { "zh-TW", { "名稱", "識別碼", "版本", "來源" }, "可用", "找到", "  Installer Type: nullsoft",
            "未找到符合輸入條件的套件。", "找到多個符合輸入條件的套件。請精煉輸入。" },
        { "ja", { "名前", "ID", "バージョン", "ソース" }, "利用可能", "見つかりました",
            "  インストーラーの種類: nullsoft", "入力条件に一致するパッケージが見つかりませんでした。",
            "複数のパッケージが入力条件に一致しました。入力内容を修正してください。" },
        { "ko-KR", { "이름", "장치 ID", "버전", "원본" }, "사용 가능", "찾음", "  설치 관리자 유형: nullsoft",
            "입력 조건과 일치하는 패키지를 찾을 수 없습니다.",
            "입력 조건과 일치하는 패키지가 여러 개 있습니다. 입력을 구체화하십시오." },
        { "fr-FR", { "Nom", "ID", "Version", "Source" }, "Disponible", "Trouvé", "  Installer Type: nullsoft",
            "Aucun package ne correspond aux critères sélectionnés.",
            "Plusieurs packages correspondent à vos critères. Veuillez affiner votre recherche." },
        // The Spanish translation is of the build whose installer block said "Type:".
        { "es", { "Nombre", "Id", "Versión", "Origen" }, "Disponible", "Encontrado", "  Tipo: nullsoft",
            "No se encontró ningún paquete coincidente con los criterios de busqueda.",
            "Se encontraron varios paquetes coincidentes con los criterios de entrada. Por favor, reajusta tu "
            "busqueda." },
        { "de-DE", { "Name", "ID", "Version", "Quelle" }, "Verfügbar", "Gefunden", "  Installertyp: nullsoft",
            "Es wurde kein Paket gefunden, das den Eingabekriterien entspricht.",
            "Mehrere Pakete mit übereinstimmenden Eingabekriterien gefunden. Bitte verfeinern Sie die Eingabe." },
        { "it", { "Nome", "Id", "Versione", "Origine" }, "Disponibile", "Trovato",
            "  Tipo di programma di installazione: nullsoft",
            "Nessun pacchetto trovato con criteri di input corrispondenti.",
            "Multipli pacchetti hanno trovato criteri di input corrispondenti. Ridefinisci l'input." },
        { "pt-BR", { "Nome", "ID", "Versão", "Origem" }, "Disponível", "Encontrado", "  Tipo de instalador: nullsoft",
            "Nenhum pacote encontrou os critérios de entrada correspondentes.",
            "Vários pacotes encontraram critérios de entrada correspondentes. Refine a entrada." },
        { "ru-RU", { "Имя", "ИД", "Версия", "Источник" }, "Доступно", "Найдено", "  Тип установщика: nullsoft",
            "Не найдены пакеты, совпадающие с введенными условиями.",
            "Обнаружено несколько пакетов, совпадающих с введенными условиями. Уточните условия." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        std::string title = first_line(run_in(c.language, { "search", "Alibaba" }));
        std::size_t at = 0;
        // Each search starts where the previous word ended, so the titles must appear in this
        // order and one piece of text cannot serve for two columns. For French, "Nom" is found at
        // 0 and the search for "ID" starts at 3. Positions are in bytes, which is enough for
        // order.
        for (const std::string& word : c.titles) {
            std::size_t found = title.find(word, at);
            // This has to stop the test: adding the word's length to npos would wrap round and
            // make the next search start near the beginning.
            ASSERT_NE(found, std::string::npos) << word << " in " << title;
            at = found + word.size();
        }
        // The loop would accept the first title anywhere in the line. rfind with position 0 can
        // only match at the very start, so this adds that nothing, not even a blank, stands before
        // it.
        EXPECT_EQ(title.rfind(c.titles.front(), 0), 0u) << title;
        EXPECT_NE(first_line(run_in(c.language, { "list" })).find(c.available), std::string::npos);

        std::string report = run_in(c.language, { "show", "Tencent.QQ" });
        EXPECT_EQ(first_line(report), std::string(c.found) + " 腾讯QQ [Tencent.QQ]");
        // The newlines on both sides make this a whole-line match, so a label that merely ends the
        // same way or a longer installer type does not pass.
        EXPECT_NE(report.find("\n" + std::string(c.installer_type) + "\n"), std::string::npos) << report;

        // With no match the message must be the whole output. With several matches, below, only
        // the first line is compared.
        EXPECT_EQ(run_in(c.language, { "show", "No.Such.Package" }), std::string(c.no_package) + "\n");
        EXPECT_EQ(first_line(run_in(c.language, { "show", "Alibaba" })), c.multiple);
    }
}

// Padding is counted in terminal cells, not in bytes or characters. "名称" is two characters and six
// UTF-8 bytes but four cells, so four cells of padding and one separating blank give the five
// blanks before "ID".
TEST_F(StandinLanguage, ChineseTitlesAreTwoCellsPerCharacter)
{
    // The name column is as wide as "DingTalk" or "夸克网盘" (8 cells); "名称" takes four of them.
    EXPECT_EQ(first_line(run_in("zh-CN", { "search", "Alibaba" })),
        "名称     ID                      版本                     源");
    // A label with a full-width colon, and a value of several lines kept under its label.
    EXPECT_NE(run_in("zh-CN", { "show", "Tencent.QQ" }).find("\n绰号： oicq\n"), std::string::npos);
    std::string report = run_in("zh-CN", { "show", "DerellLicht.PrettyReMark" });
    // The value starts on the line after its label and is indented by two blanks. The older
    // layout, tested further down, starts it on the label's own line.
    EXPECT_NE(report.find("\n描述:\n  PrettyReMark is a native, tabbed Markdown viewer for\n"), std::string::npos)
        << report;
    // The colon belongs to each translation, not to the layout: "安装：" has a full-width one while
    // "描述:" in the same report has the ASCII one.
    EXPECT_NE(report.find("\n安装：\n  安装程序类型： inno (zip)\n"), std::string::npos) << report;
}

// Letter case, "-" or "_" as separator, and a suffix after "." or "@" make no difference to the
// language. For Chinese the script or region chooses between two translations: Hant, HK and TW
// give the traditional one, while Hans, CN and a bare "zh" give the simplified one. Tags that name
// no known language, such as "jp" or a lone "-", give English.
TEST_F(StandinLanguage, LanguageTagsAreReadAsTheSystemWritesThem)
{
    const std::vector<std::pair<std::string, std::string>> cases {
        { "ja", "入力条件に一致するパッケージが見つかりませんでした。" },
        { "ja-JP", "入力条件に一致するパッケージが見つかりませんでした。" },
        { "JA_jp.UTF-8", "入力条件に一致するパッケージが見つかりませんでした。" },
        { "zh", "找不到与输入条件匹配的程序包。" },
        { "zh-Hans", "找不到与输入条件匹配的程序包。" },
        { "zh_CN.GB18030", "找不到与输入条件匹配的程序包。" },
        { "zh-Hant", "未找到符合輸入條件的套件。" },
        { "zh-HK", "未找到符合輸入條件的套件。" },
        { "zh_TW", "未找到符合輸入條件的套件。" },
        { "pt", "Nenhum pacote encontrou os critérios de entrada correspondentes." },
        { "ko_KR@euro", "입력 조건과 일치하는 패키지를 찾을 수 없습니다." },
        { "jp", "No package found matching input criteria." },
        { "-", "No package found matching input criteria." },
    };
    // A package that does not exist is asked for because its answer is a single line that differs
    // between the languages in the table.
    for (const auto& [language, message] : cases)
        EXPECT_EQ(run_in(language, { "show", "No.Such.Package" }), message + "\n") << language;
}

TEST_F(StandinLanguage, MessagesThatTakeAValue)
{
    // Newer translations place the value where the text says; older ones end in a colon and
    // take it after one blank.
    EXPECT_EQ(run_in("ja", { "show", "Tencent.QQ", "-v", "0.0" }), "一致するバージョンが見つかりません: 0.0\n");
    EXPECT_EQ(run_in("fr", { "show", "Tencent.QQ", "-v", "0.0" }), "Aucune version correspondante trouvée : 0.0\n");
    // The heading above a list of versions is the same translated one that opens a full report.
    EXPECT_EQ(first_line(run_in("de", { "show", "Tencent.QQ", "--versions" })), "Gefunden 腾讯QQ [Tencent.QQ]");
    std::string truncated = run_in("zh-CN", { "search", "a", "-n", "2" });
    // Cuts out the last line together with its newline. Starting at size() - 2 skips the final
    // newline, so rfind finds the one before the last line: for "a\nb\n" it starts at 2, finds 1,
    // and the cut begins at 2. If there is only one line, npos + 1 wraps to 0 and the whole text
    // is taken.
    EXPECT_EQ(truncated.substr(truncated.rfind('\n', truncated.size() - 2) + 1), "<由于结果限制而截断了其他条目>\n");
}

TEST_F(StandinLanguage, OlderLayoutPrintsValuesAtColumnZeroAndTheShortInstallerLabels)
{
    ::setenv("HALVORN_WINGET_LAYOUT", "older", 1);
    const std::string report = run_in("pt-BR", { "show", "DerellLicht.PrettyReMark" });
    // The second line of the description follows its newline directly, without the two blanks that
    // the current layout puts there.
    EXPECT_NE(report.find("\nDescrição: PrettyReMark is a native, tabbed Markdown viewer for\nWindows built with"),
        std::string::npos)
        << report;
    // The installer type is labelled "Tipo" here, where the current layout has "Tipo de
    // instalador".
    EXPECT_NE(report.find("\nInstaladora:\n  Tipo: inno (zip)\n  Url de download: https://"), std::string::npos)
        << report;
    // This label must be absent from the whole older report, not just from the part matched above.
    EXPECT_EQ(report.find("Marcas:"), std::string::npos) << report;

    // Every language has its older installer block, French with the no-break space of its
    // translation before the colon.
    const std::vector<std::pair<const char*, const char*>> blocks {
        { "en", "\nInstaller:\n  Type: nullsoft\n  Download Url: https://" },
        { "fr", "\nProgramme d'installation\u00a0:\n  Type\u00a0: nullsoft\n  URL de téléchargement\u00a0: https://" },
        { "zh-TW", "\n安裝程式:\n  類型: nullsoft\n  下載 URL: https://" },
        { "ja", "\nインストーラー:\n  種類: nullsoft\n  ダウンロード URL: https://" },
        { "de", "\nInstallationsprogramm:\n  Typ: nullsoft\n  Download-URL: https://" },
    };
    // run_in() does not touch the layout knob, so the "older" set at the top of the test still
    // holds for every language here.
    for (const auto& [language, block] : blocks)
        EXPECT_NE(run_in(language, { "show", "Tencent.QQ" }).find(block), std::string::npos) << language;

    // Any other value of the knob is today's layout.
    ::setenv("HALVORN_WINGET_LAYOUT", "newer", 1);
    ::unsetenv("HALVORN_WINGET_LANG");
    ::unsetenv("HALVORN_WINGET_SPINNER");
    // Compared with the whole English recording, so the language and spinner set by the earlier
    // run_in() calls had to be unset first.
    EXPECT_EQ(run({ "show", "Tencent.QQ" }), read_file(fs::path(HALVORN_FIXTURES) / "standin_english" / "show_qq.txt"));
}

}
