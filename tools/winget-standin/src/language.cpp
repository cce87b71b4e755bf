/*
 * Chooses the headings, messages and report labels for a language tag, and builds the message for
 * a version that was not found. Each language has a constant table; translation picks one by the
 * tag's first subtag and, for Chinese, by script or region as well. texts_for copies that table
 * and fills its gaps from the English one, so the shared tables stay as they are.
 * version_not_found_text expects such a filled set, because an unfilled one may have no message to
 * put the version into. Nothing is remembered between calls.
 */
#include "language.h"

#include <cctype>

namespace standin {

namespace {

// The fallback for all other tables, so it has to set each text that texts_for fills: a gap here
// would stay empty in any translation that has the same gap. Designated initialisers must follow
// the order in which Texts declares its members; members may be skipped, but not moved.
constexpr Texts english {
    .name = "Name",
    .id = "Id",
    .version = "Version",
    .available = "Available",
    .match = "Match",
    .source = "Source",
    .versions_title = "Version",
    .truncated = "additional entries truncated due to result limit",
    .no_package = "No package found matching input criteria.",
    .no_installed = "No installed package found matching input criteria.",
    .multiple = "Multiple packages found matching input criteria. Please refine the input.",
    .found = "Found",
    .version_not_found = "No version found matching: {0}",
    .label_version = "Version:",
    .publisher = "Publisher:",
    .publisher_url = "Publisher Url:",
    .publisher_support_url = "Publisher Support Url:",
    .author = "Author:",
    .moniker = "Moniker:",
    .description = "Description:",
    .homepage = "Homepage:",
    .license = "License:",
    .license_url = "License Url:",
    .privacy_url = "Privacy Url:",
    .copyright = "Copyright:",
    .release_notes = "Release Notes:",
    .release_notes_url = "Release Notes Url:",
    .purchase_url = "Purchase Url:",
    .tags = "Tags:",
    .installer = "Installer:",
    .installer_type = "Installer Type:",
    .installer_url = "Installer Url:",
    .installer_sha256 = "Installer SHA256:",
    .release_date = "Release Date:",
    .offline_distribution = "Offline Distribution Supported:",
    .older_installer = "Installer:",
    .older_installer_type = "Type:",
    .older_installer_url = "Download Url:",
    .older_installer_sha256 = "SHA256:",
    .older_release_date = "Release Date:",
};

// Some labels end in the full-width colon "：" (tags, the installer block) and others in the ASCII
// ":" (version, publisher). The colon is part of the text, so code that reads a report back cannot
// find the end of a label by looking for ":" alone. Only offline_distribution is left out and
// comes from English.
constexpr Texts chinese_simplified {
    .name = "名称",
    .id = "ID",
    .version = "版本",
    .available = "可用",
    .match = "匹配",
    .source = "源",
    .versions_title = "版本",
    .truncated = "由于结果限制而截断了其他条目",
    .no_package = "找不到与输入条件匹配的程序包。",
    .no_installed = "找不到与输入条件匹配的已安装程序包。",
    .multiple = "找到多个与输入条件匹配的程序包。请修改输入。",
    .found = "已找到",
    .version_not_found = "找不到匹配的版本: {0}",
    .label_version = "版本:",
    .publisher = "发布者:",
    .publisher_url = "发布服务器 URL:",
    .publisher_support_url = "发布服务器支持 URL:",
    .author = "作者:",
    .moniker = "绰号：",
    .description = "描述:",
    .homepage = "主页:",
    .license = "许可证:",
    .license_url = "许可证 URL:",
    .privacy_url = "隐私 URL:",
    .copyright = "版权所有:",
    .release_notes = "发行说明:",
    .release_notes_url = "发行说明 URL:",
    .purchase_url = "购买 URL：",
    .tags = "标记：",
    .installer = "安装：",
    .installer_type = "安装程序类型：",
    .installer_url = "安装程序 URL：",
    .installer_sha256 = "安装程序 SHA256：",
    .release_date = "发布日期:",
    .older_installer = "安装：",
    .older_installer_type = "类型:",
    .older_installer_url = "下载 URL：",
    .older_installer_sha256 = "SHA256:",
    .older_release_date = "发布日期:",
};

// Leaves out the labels from label_version to offline_distribution, so those come out in English,
// while headings, messages and the older installer labels are translated. version_not_found has no
// "{0}" here; version_not_found_text then puts the version after the message.
constexpr Texts chinese_traditional {
    .name = "名稱",
    .id = "識別碼",
    .version = "版本",
    .available = "可用",
    .match = "相符",
    .source = "來源",
    .versions_title = "版本",
    .truncated = "由於結果限制，已截斷其他項目",
    .no_package = "未找到符合輸入條件的套件。",
    .no_installed = "未找到符合輸入條件的已安裝套件。",
    .multiple = "找到多個符合輸入條件的套件。請精煉輸入。",
    .found = "找到",
    .version_not_found = "找不到相符的版本：",
    .older_installer = "安裝程式:",
    .older_installer_type = "類型:",
    .older_installer_url = "下載 URL:",
    .older_installer_sha256 = "SHA256:",
    .older_release_date = "發行日期:",
};

// Lengths in bytes and in display cells part ways here: "名前" is two characters, which take four
// cells on a terminal but six bytes in UTF-8. Code that pads or cuts these texts must not use
// size() as their width.
constexpr Texts japanese {
    .name = "名前",
    .id = "ID",
    .version = "バージョン",
    .available = "利用可能",
    .match = "一致",
    .source = "ソース",
    .versions_title = "バージョン",
    .truncated = "結果制限により、エントリがさらに切り捨てられました",
    .no_package = "入力条件に一致するパッケージが見つかりませんでした。",
    .no_installed = "入力条件に一致するインストール済みのパッケージが見つかりませんでした。",
    .multiple = "複数のパッケージが入力条件に一致しました。入力内容を修正してください。",
    .found = "見つかりました",
    .version_not_found = "一致するバージョンが見つかりません: {0}",
    .label_version = "バージョン:",
    .publisher = "公開元:",
    .publisher_url = "発行元 URL:",
    .publisher_support_url = "発行元のサポート URL:",
    .author = "作成者:",
    .moniker = "モニカー:",
    .description = "説明:",
    .homepage = "ホーム ページ:",
    .license = "ライセンス:",
    .license_url = "ライセンス URL:",
    .privacy_url = "プライバシー URL:",
    .copyright = "著作権:",
    .release_notes = "リリース ノート:",
    .release_notes_url = "リリース ノート URL:",
    .purchase_url = "購入 URL:",
    .tags = "タグ:",
    .installer = "インストーラー:",
    .installer_type = "インストーラーの種類:",
    .installer_url = "インストーラーの URL:",
    .installer_sha256 = "インストーラーの SHA256:",
    .release_date = "リリース日:",
    .older_installer = "インストーラー:",
    .older_installer_type = "種類:",
    .older_installer_url = "ダウンロード URL:",
    .older_installer_sha256 = "SHA256:",
    .older_release_date = "リリース日:",
};

// The installer labels exist twice: "설치 관리자 유형:" is the current form and "유형:" the older one. They
// are separate members, so changing one leaves the other as it was.
constexpr Texts korean {
    .name = "이름",
    .id = "장치 ID",
    .version = "버전",
    .available = "사용 가능",
    .match = "일치",
    .source = "원본",
    .versions_title = "버전",
    .truncated = "결과 한도로 잘렸습니다.",
    .no_package = "입력 조건과 일치하는 패키지를 찾을 수 없습니다.",
    .no_installed = "입력 조건과 일치하는 설치된 패키지를 찾을 수 없습니다.",
    .multiple = "입력 조건과 일치하는 패키지가 여러 개 있습니다. 입력을 구체화하십시오.",
    .found = "찾음",
    .version_not_found = "일치하는 버전을 찾을 수 없는 경우: {0}",
    .label_version = "버전:",
    .publisher = "게시자:",
    .publisher_url = "게시자 URL:",
    .publisher_support_url = "게시자 지원 URL:",
    .author = "만든 이:",
    .moniker = "모니커:",
    .description = "설명:",
    .homepage = "홈페이지",
    .license = "라이선스:",
    .license_url = "라이선스 URL:",
    .privacy_url = "개인 정보 URL:",
    .copyright = "저작권:",
    .release_notes = "릴리스 정보:",
    .release_notes_url = "릴리스 정보 URL:",
    .purchase_url = "구매 URL:",
    .tags = "태그:",
    .installer = "설치 관리자:",
    .installer_type = "설치 관리자 유형:",
    .installer_url = "설치 관리자 URL:",
    .installer_sha256 = "설치 관리자 SHA256:",
    .release_date = "릴리스 날짜:",
    .older_installer = "설치 관리자:",
    .older_installer_type = "유형:",
    .older_installer_url = "다운로드 URL:",
    .older_installer_sha256 = "SHA256:",
    .older_release_date = "릴리스 날짜:",
};

// As in the Traditional Chinese table, the labels from label_version to offline_distribution are
// left out and come from English: a French set has "Trouvé" for found but "Publisher:" for
// publisher. The version message has no "{0}", so the version is appended to it.
constexpr Texts french {
    .name = "Nom",
    .id = "ID",
    .version = "Version",
    .available = "Disponible",
    .match = "Correspondance",
    .source = "Source",
    .versions_title = "Version",
    .truncated = "entrées supplémentaires tronquées en raison de la limite de résultats",
    .no_package = "Aucun package ne correspond aux critères sélectionnés.",
    .no_installed = "Aucun package installé ne correspond aux critères saisis.",
    .multiple = "Plusieurs packages correspondent à vos critères. Veuillez affiner votre recherche.",
    .found = "Trouvé",
    .version_not_found = "Aucune version correspondante trouvée :",
    // A no-break space before the colon, as the translation has it (but for the release date).
    .older_installer = "Programme d'installation\u00a0:",
    .older_installer_type = "Type\u00a0:",
    .older_installer_url = "URL de téléchargement\u00a0:",
    .older_installer_sha256 = "SHA256\u00a0:",
    .older_release_date = "Date de version :",
};

// The Spanish translation is of the release whose installer block read "Type", "Download Url"
// and "SHA256"; it has no purchase address or tags label yet.
constexpr Texts spanish {
    .name = "Nombre",
    .id = "Id",
    .version = "Versión",
    .available = "Disponible",
    .match = "Coincidencia",
    .source = "Origen",
    .versions_title = "Versión",
    .truncated = "se omitieron otras entradas por el límite de resultados",
    .no_package = "No se encontró ningún paquete coincidente con los criterios de busqueda.",
    .no_installed = "No se encontró ningún paquete que coincida con los criterios de entrada.",
    .multiple
    = "Se encontraron varios paquetes coincidentes con los criterios de entrada. Por favor, reajusta tu busqueda.",
    .found = "Encontrado",
    .version_not_found = "No se encontró ninguna versión que coincida:",
    .label_version = "Versión:",
    .publisher = "Editor:",
    .publisher_url = "Dirección URL del editor:",
    .publisher_support_url = "Dirección URL de soporte del editor:",
    .author = "Autor:",
    .moniker = "Moniker:",
    .description = "Descripción:",
    .homepage = "Página principal:",
    .license = "Licencia:",
    .license_url = "Dirección URL de la licencia:",
    .privacy_url = "Dirección URL de privacidad:",
    .copyright = "Copyright:",
    .release_notes = "Notas de la versión:",
    .release_notes_url = "Dirección URL de notas de la versión:",
    .installer = "Instalador:",
    .installer_type = "Tipo:",
    .installer_url = "Dirección URL de descarga:",
    .installer_sha256 = "SHA256:",
    .release_date = "Fecha de lanzamiento:",
    .older_installer = "Instalador:",
    .older_installer_type = "Tipo:",
    .older_installer_url = "Dirección URL de descarga:",
    .older_installer_sha256 = "SHA256:",
    .older_release_date = "Fecha de lanzamiento:",
};

// The headings for name and version are spelled as in English, so they alone do not tell the two
// languages apart; "Verfügbar" and "Quelle" do. "Übereinstimmung" has 15 letters but 16 bytes in
// UTF-8, since "Ü" takes two, so even a Latin-script heading cannot be measured by its byte count.
constexpr Texts german {
    .name = "Name",
    .id = "ID",
    .version = "Version",
    .available = "Verfügbar",
    .match = "Übereinstimmung",
    .source = "Quelle",
    .versions_title = "Version",
    .truncated = "zusätzliche Einträge wegen Ergebnisgrenzwert abgeschnitten",
    .no_package = "Es wurde kein Paket gefunden, das den Eingabekriterien entspricht.",
    .no_installed = "Es wurde kein installiertes Paket gefunden, das den Eingabekriterien entspricht.",
    .multiple = "Mehrere Pakete mit übereinstimmenden Eingabekriterien gefunden. Bitte verfeinern Sie die Eingabe.",
    .found = "Gefunden",
    .version_not_found = "Es wurde keine übereinstimmende Version gefunden: {0}",
    .label_version = "Version:",
    .publisher = "Herausgeber:",
    .publisher_url = "Herausgeber-URL:",
    .publisher_support_url = "Herausgeber-Support-URL:",
    .author = "Autor:",
    .moniker = "Moniker:",
    .description = "Beschreibung:",
    .homepage = "Startseite:",
    .license = "Lizenz:",
    .license_url = "Lizenz-URL:",
    .privacy_url = "Datenschutz-URL:",
    .copyright = "Copyright:",
    .release_notes = "Versionshinweise:",
    .release_notes_url = "URL der Versionshinweise:",
    .purchase_url = "Kauf-URL:",
    .tags = "Markierungen:",
    .installer = "Installationsprogramm:",
    .installer_type = "Installertyp:",
    .installer_url = "Installer-URL:",
    .installer_sha256 = "Sha256-Installer:",
    .release_date = "Freigabedatum:",
    .older_installer = "Installationsprogramm:",
    .older_installer_type = "Typ:",
    .older_installer_url = "Download-URL:",
    .older_installer_sha256 = "SHA256:",
    .older_release_date = "Freigabedatum:",
};

// Current and older installer labels differ much in length here, "Tipo di programma di
// installazione:" against "Tipo:". Both forms must stay, as neither can be derived from the other.
// The id heading "Id" is the same as in English.
constexpr Texts italian {
    .name = "Nome",
    .id = "Id",
    .version = "Versione",
    .available = "Disponibile",
    .match = "Corrispondenza",
    .source = "Origine",
    .versions_title = "Versione",
    .truncated = "voci aggiuntive troncate a causa del limite dei risultati",
    .no_package = "Nessun pacchetto trovato con criteri di input corrispondenti.",
    .no_installed = "Non è stato trovato alcun pacchetto installato corrispondente ai criteri di input.",
    .multiple = "Multipli pacchetti hanno trovato criteri di input corrispondenti. Ridefinisci l'input.",
    .found = "Trovato",
    .version_not_found = "Non sono state trovate versioni corrispondenti: {0}",
    .label_version = "Versione:",
    .publisher = "Editore:",
    .publisher_url = "URL editore:",
    .publisher_support_url = "URL supporto editore:",
    .author = "Autore:",
    .moniker = "Moniker:",
    .description = "Descrizione:",
    .homepage = "Home page:",
    .license = "Licenza:",
    .license_url = "URL licenza:",
    .privacy_url = "URL privacy:",
    .copyright = "Copyright:",
    .release_notes = "Note sulla versione:",
    .release_notes_url = "URL note sulla versione:",
    .purchase_url = "URL acquisto:",
    .tags = "Tag:",
    .installer = "Programma di installazione:",
    .installer_type = "Tipo di programma di installazione:",
    .installer_url = "URL del programma di installazione:",
    .installer_sha256 = "SHA256 del programma di installazione:",
    .release_date = "Data di rilascio:",
    .older_installer = "Programma di installazione:",
    .older_installer_type = "Tipo:",
    .older_installer_url = "URL di download:",
    .older_installer_sha256 = "SHA256:",
    .older_release_date = "Data di rilascio:",
};

// Serves any tag whose language is "pt", so "pt-PT" gets these texts as well as "pt-BR":
// translation looks at the region for Chinese only. A separate table for Portugal would need a
// region test ahead of the one that returns this table.
constexpr Texts portuguese_brazil {
    .name = "Nome",
    .id = "ID",
    .version = "Versão",
    .available = "Disponível",
    .match = "Correspondência",
    .source = "Origem",
    .versions_title = "Versão",
    .truncated = "entradas adicionais truncadas devido ao limite de resultado",
    .no_package = "Nenhum pacote encontrou os critérios de entrada correspondentes.",
    .no_installed = "Nenhum pacote instalado foi encontrado que corresponda aos critérios de entrada.",
    .multiple = "Vários pacotes encontraram critérios de entrada correspondentes. Refine a entrada.",
    .found = "Encontrado",
    .version_not_found = "Nenhuma versão correspondente foi encontrada: {0}",
    .label_version = "Versão:",
    .publisher = "Fornecedor:",
    .publisher_url = "URL do Fornecedor:",
    .publisher_support_url = "URL de Suporte do Fornecedor:",
    .author = "Autor:",
    .moniker = "Moniker:",
    .description = "Descrição:",
    .homepage = "Página inicial:",
    .license = "Licença:",
    .license_url = "URL da licença:",
    .privacy_url = "URL de Privacidade:",
    .copyright = "Copyright:",
    .release_notes = "Notas de Versão",
    .release_notes_url = "URL de Notas de Versão:",
    .purchase_url = "URL de compra:",
    .tags = "Marcas:",
    .installer = "Instaladora:",
    .installer_type = "Tipo de instalador:",
    .installer_url = "URL do instalador:",
    .installer_sha256 = "Instalador SHA256:",
    .release_date = "Data do Lançamento:",
    .older_installer = "Instaladora:",
    .older_installer_type = "Tipo:",
    .older_installer_url = "Url de download:",
    .older_installer_sha256 = "SHA256:",
    .older_release_date = "Data do Lançamento:",
};

// Cyrillic letters take two bytes each in UTF-8 but one display cell: "Имя" is six bytes and three
// cells wide. As in the other fuller tables, offline_distribution is left out and becomes the
// English label.
constexpr Texts russian {
    .name = "Имя",
    .id = "ИД",
    .version = "Версия",
    .available = "Доступно",
    .match = "Совпадение",
    .source = "Источник",
    .versions_title = "Версия",
    .truncated = "дополнительные записи усечены из-за ограничения количества результатов",
    .no_package = "Не найдены пакеты, совпадающие с введенными условиями.",
    .no_installed = "Не найдены установленные пакеты, соответствующие введенным условиям.",
    .multiple = "Обнаружено несколько пакетов, совпадающих с введенными условиями. Уточните условия.",
    .found = "Найдено",
    .version_not_found = "Не найдены совпадающие версии: {0}",
    .label_version = "Версия:",
    .publisher = "Издатель:",
    .publisher_url = "URL-адрес издателя:",
    .publisher_support_url = "URL-адрес службы поддержки издателя:",
    .author = "Автор:",
    .moniker = "Моникер:",
    .description = "Описание:",
    .homepage = "Домашняя страница:",
    .license = "Лицензия:",
    .license_url = "URL-адрес лицензии:",
    .privacy_url = "URL-адрес заявления о конфиденциальности:",
    .copyright = "Авторское право:",
    .release_notes = "Заметки о выпуске:",
    .release_notes_url = "URL-адрес заметок о выпуске:",
    .purchase_url = "URL-адрес покупки:",
    .tags = "Теги:",
    .installer = "Установщик:",
    .installer_type = "Тип установщика:",
    .installer_url = "URL-адрес установщика:",
    .installer_sha256 = "SHA256 установщика:",
    .release_date = "Дата выпуска:",
    .older_installer = "Установщик:",
    .older_installer_type = "Тип:",
    .older_installer_url = "URL-адрес для скачивания:",
    .older_installer_sha256 = "SHA256:",
    .older_release_date = "Дата выпуска:",
};

// "ko-KR.UTF-8" → "ko-kr": lower case, "-" between subtags, no encoding or modifier.
std::string normalised(std::string_view tag)
{
    std::string out;
    for (char c : tag) {
        // An encoding follows "." and a modifier follows "@" in POSIX locale names, and both come
        // last, so everything from the first of them on is dropped: "de_DE@euro" ends up as
        // "de-de".
        if (c == '.' || c == '@')
            break;
        // std::tolower is defined only for values an unsigned char can hold (and EOF). A plain
        // char may be negative for bytes above 127, hence the cast before the call.
        out += c == '_' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

// The reference stays valid after the call because the tables are namespace-scope constants that
// live as long as the program. Tests compare the whole first subtag, not a prefix, so "kor" does
// not count as "ko" and gets English.
const Texts& translation(std::string_view tag)
{
    std::string t = normalised(tag);
    // Without a "-" find returns npos, and substr then takes the whole string: "ja" stays "ja",
    // and "ja-jp" is cut to "ja". An empty tag gives an empty language, which matches no test
    // below and ends at English.
    std::string language = t.substr(0, t.find('-'));
    if (language == "zh") {
        // Keeps the "-" in front of the remaining subtags, because the search strings below begin
        // with one: "zh_TW.UTF-8" is normalised to "zh-tw", which leaves "-tw" here. Plain "zh"
        // leaves nothing.
        std::string rest = t.size() > 2 ? t.substr(2) : "";
        // Script or region may mark Traditional Chinese, and either is enough: "zh-Hant" matches
        // by its script, "zh-HK" by its region. The strings are lower case because the tag has
        // been lowered by now; an entry with capitals would never match.
        for (const char* traditional : { "-hant", "-tw", "-hk", "-mo" }) {
            if (rest.find(traditional) != std::string::npos)
                return chinese_traditional;
        }
        // Also the answer for a bare "zh" and for regions not listed above, such as "zh-CN" and
        // "zh-SG".
        return chinese_simplified;
    }
    if (language == "ja")
        return japanese;
    if (language == "ko")
        return korean;
    if (language == "fr")
        return french;
    if (language == "es")
        return spanish;
    if (language == "de")
        return german;
    if (language == "it")
        return italian;
    if (language == "pt")
        return portuguese_brazil;
    if (language == "ru")
        return russian;
    // Reached by "en", by an empty tag and by any language without a table; a POSIX "C.UTF-8"
    // becomes "c" and lands here too. An unknown tag is thus no error, and the caller is not told
    // of the substitution.
    return english;
}

}

// The result is a copy that may outlive `tag`: its views point at string literals in the tables,
// not into the argument. A member added to Texts needs a fill line of its own below, or it stays
// empty for each language whose table does not set it.
Texts texts_for(std::string_view tag)
{
    // Has to be a copy and not a reference, since the tables are constexpr and the calls below
    // write to the members.
    Texts texts = translation(tag);
    // Every text a translation leaves out is the English one.
    auto fill = [](std::string_view& text, std::string_view fallback) {
        // Empty means "not translated", so a table cannot blank out a text on purpose: an empty
        // string in it would be replaced by the English one too.
        if (text.empty())
            text = fallback;
    };
    fill(texts.name, english.name);
    fill(texts.id, english.id);
    fill(texts.version, english.version);
    fill(texts.available, english.available);
    fill(texts.match, english.match);
    fill(texts.source, english.source);
    // Each table gives versions_title the same word as version, but the two are filled separately.
    // A table that set only version would get the English "Version" as its title.
    fill(texts.versions_title, english.versions_title);
    fill(texts.truncated, english.truncated);
    fill(texts.no_package, english.no_package);
    fill(texts.no_installed, english.no_installed);
    fill(texts.multiple, english.multiple);
    fill(texts.found, english.found);
    // The fallback brings its "{0}" along, so version_not_found_text works the same on a filled
    // text as on a translated one.
    fill(texts.version_not_found, english.version_not_found);
    // From here to offline_distribution the fallback does most of its work: Traditional Chinese
    // and French take all of these labels from English.
    fill(texts.label_version, english.label_version);
    fill(texts.publisher, english.publisher);
    fill(texts.publisher_url, english.publisher_url);
    fill(texts.publisher_support_url, english.publisher_support_url);
    fill(texts.author, english.author);
    fill(texts.moniker, english.moniker);
    fill(texts.description, english.description);
    fill(texts.homepage, english.homepage);
    fill(texts.license, english.license);
    fill(texts.license_url, english.license_url);
    fill(texts.privacy_url, english.privacy_url);
    fill(texts.copyright, english.copyright);
    fill(texts.release_notes, english.release_notes);
    fill(texts.release_notes_url, english.release_notes_url);
    // Spanish leaves out this label and the tags label, and so shows "Purchase Url:" and "Tags:"
    // among its own labels.
    fill(texts.purchase_url, english.purchase_url);
    fill(texts.tags, english.tags);
    fill(texts.installer, english.installer);
    fill(texts.installer_type, english.installer_type);
    fill(texts.installer_url, english.installer_url);
    fill(texts.installer_sha256, english.installer_sha256);
    fill(texts.release_date, english.release_date);
    // English alone sets this label, so all other languages get "Offline Distribution Supported:"
    // through this line.
    fill(texts.offline_distribution, english.offline_distribution);
    // The older labels fall back to the older English ones, not to the translation's current
    // labels: a missing older_installer_type would become "Type:", even where installer_type is
    // translated. The tables above set all five, so for now these lines change nothing.
    fill(texts.older_installer, english.older_installer);
    fill(texts.older_installer_type, english.older_installer_type);
    fill(texts.older_installer_url, english.older_installer_url);
    fill(texts.older_installer_sha256, english.older_installer_sha256);
    fill(texts.older_release_date, english.older_release_date);
    return texts;
}

// Handles both kinds of translation: those that mark the place of the version with "{0}" and those
// that end where it should follow. The version is inserted as given, without any check; an empty
// one leaves the message with nothing after its last space.
std::string version_not_found_text(const Texts& texts, const std::string& version)
{
    // An own string is needed because a string_view cannot be edited, and the table's text must
    // stay intact for the next call.
    std::string text(texts.version_not_found);
    std::size_t slot = text.find("{0}");
    // The Traditional Chinese, French and Spanish messages take this way: "No se encontró ninguna
    // versión que coincida:" with version 9.9 ends in "coincida: 9.9". The space is added here, so
    // such a message should not end in one.
    if (slot == std::string::npos)
        return text + " " + version;
    // The 3 is the length of "{0}". In English the slot is at index 27, and version 9.9 gives "No
    // version found matching: 9.9". Only the first "{0}" is replaced, and a "{0}" within the
    // version itself is left alone. replace returns a reference to the local string, but the
    // function returns by value, so the caller gets a copy.
    return text.replace(slot, 3, version);
}

}
