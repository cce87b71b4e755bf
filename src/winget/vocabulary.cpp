/*
 * Holds the texts that winget prints in up to eleven languages as constant tables, and hands each
 * table out as a read-only span. Title and label rows carry a Column or Field tag, so a reader can
 * go from printed text to meaning without knowing the report's language. The message tables carry
 * no tag; in three of them the row's position stands for the language. The tables are private to
 * this file and reached through the accessors at its end. They are built at compile time and never
 * change, so the accessors may be called in any order, from several threads, without a lock.
 */
#include "winget/vocabulary.h"

#include <array>

namespace winget::vocabulary {

namespace {

using C = Column;
using F = Field;

// Column titles of search, list and show tables, from winget's translations: English first, then
// each language's titles that differ from those listed before it.
constexpr std::array title_table {
    // English, and the resource names winget prints when its strings fail to load.
    Title { C::Name, "Name" },
    Title { C::Id, "Id" },
    Title { C::Version, "Version" },
    Title { C::Source, "Source" },
    Title { C::Match, "Match" },
    Title { C::Available, "Available" },
    Title { C::Name, "SearchName" },
    Title { C::Id, "SearchId" },
    Title { C::Version, "SearchVersion" },
    Title { C::Source, "SearchSource" },
    Title { C::Match, "SearchMatch" },
    // Chinese (Simplified)
    Title { C::Name, "名称" },
    Title { C::Id, "ID" },
    Title { C::Version, "版本" },
    Title { C::Source, "源" },
    Title { C::Match, "匹配" },
    Title { C::Available, "可用" },
    // Chinese (Traditional)
    Title { C::Name, "名稱" },
    Title { C::Id, "識別碼" },
    Title { C::Source, "來源" },
    Title { C::Match, "相符" },
    // Japanese
    Title { C::Name, "名前" },
    Title { C::Version, "バージョン" },
    Title { C::Source, "ソース" },
    Title { C::Match, "一致" },
    Title { C::Available, "利用可能" },
    // Korean
    Title { C::Name, "이름" },
    Title { C::Id, "장치 ID" },
    Title { C::Version, "버전" },
    Title { C::Source, "원본" },
    Title { C::Match, "일치" },
    Title { C::Available, "사용 가능" },
    // French
    Title { C::Name, "Nom" },
    Title { C::Match, "Correspondance" },
    Title { C::Available, "Disponible" },
    // Spanish
    Title { C::Name, "Nombre" },
    Title { C::Version, "Versión" },
    Title { C::Source, "Origen" },
    Title { C::Match, "Coincidencia" },
    // German
    Title { C::Source, "Quelle" },
    Title { C::Match, "Übereinstimmung" },
    Title { C::Available, "Verfügbar" },
    // Italian
    Title { C::Name, "Nome" },
    Title { C::Version, "Versione" },
    Title { C::Source, "Origine" },
    Title { C::Match, "Corrispondenza" },
    Title { C::Available, "Disponibile" },
    // Portuguese (Brazil)
    Title { C::Version, "Versão" },
    Title { C::Source, "Origem" },
    Title { C::Match, "Correspondência" },
    Title { C::Available, "Disponível" },
    // Russian
    Title { C::Name, "Имя" },
    Title { C::Id, "ИД" },
    Title { C::Version, "Версия" },
    Title { C::Source, "Источник" },
    Title { C::Match, "Совпадение" },
    Title { C::Available, "Доступно" },
};

// Show labels exactly as winget prints them, colon included (ASCII, full-width, or none where
// the translation has none). Languages whose translations leave the labels in English are read
// through the English labels.
constexpr std::array translated_label_table {
    // Chinese (Simplified)
    Label { F::Version, "版本:" },
    Label { F::Publisher, "发布者:" },
    Label { F::Author, "作者:" },
    Label { F::Description, "描述:" },
    Label { F::Homepage, "主页:" },
    Label { F::PurchaseUrl, "购买 URL：" },
    Label { F::InstallerType, "安装程序类型：" },
    Label { F::InstallerSha256, "安装程序 SHA256：" },
    Label { F::ReleaseDate, "发布日期:" },
    Label { F::InstallerUrl, "安装程序 URL：" },
    Label { F::Installer, "安装：" },
    // Japanese
    Label { F::Version, "バージョン:" },
    Label { F::Publisher, "公開元:" },
    Label { F::Author, "作成者:" },
    Label { F::Description, "説明:" },
    Label { F::Homepage, "ホーム ページ:" },
    Label { F::PurchaseUrl, "購入 URL:" },
    Label { F::InstallerType, "インストーラーの種類:" },
    Label { F::InstallerSha256, "インストーラーの SHA256:" },
    Label { F::ReleaseDate, "リリース日:" },
    Label { F::InstallerUrl, "インストーラーの URL:" },
    Label { F::Installer, "インストーラー:" },
    // Korean
    Label { F::Version, "버전:" },
    Label { F::Publisher, "게시자:" },
    Label { F::Author, "만든 이:" },
    Label { F::Description, "설명:" },
    Label { F::Homepage, "홈페이지" },
    Label { F::PurchaseUrl, "구매 URL:" },
    Label { F::InstallerType, "설치 관리자 유형:" },
    Label { F::InstallerSha256, "설치 관리자 SHA256:" },
    Label { F::ReleaseDate, "릴리스 날짜:" },
    Label { F::InstallerUrl, "설치 관리자 URL:" },
    Label { F::Installer, "설치 관리자:" },
    // Spanish (its installer labels are the older layout's, below)
    Label { F::Version, "Versión:" },
    Label { F::Publisher, "Editor:" },
    Label { F::Author, "Autor:" },
    Label { F::Description, "Descripción:" },
    Label { F::Homepage, "Página principal:" },
    Label { F::ReleaseDate, "Fecha de lanzamiento:" },
    Label { F::Installer, "Instalador:" },
    // German
    Label { F::Publisher, "Herausgeber:" },
    Label { F::Description, "Beschreibung:" },
    Label { F::Homepage, "Startseite:" },
    Label { F::PurchaseUrl, "Kauf-URL:" },
    Label { F::InstallerType, "Installertyp:" },
    Label { F::InstallerSha256, "Sha256-Installer:" },
    Label { F::ReleaseDate, "Freigabedatum:" },
    Label { F::InstallerUrl, "Installer-URL:" },
    Label { F::Installer, "Installationsprogramm:" },
    // Italian
    Label { F::Version, "Versione:" },
    Label { F::Publisher, "Editore:" },
    Label { F::Author, "Autore:" },
    Label { F::Description, "Descrizione:" },
    Label { F::Homepage, "Home page:" },
    Label { F::PurchaseUrl, "URL acquisto:" },
    Label { F::InstallerType, "Tipo di programma di installazione:" },
    Label { F::InstallerSha256, "SHA256 del programma di installazione:" },
    Label { F::ReleaseDate, "Data di rilascio:" },
    Label { F::InstallerUrl, "URL del programma di installazione:" },
    Label { F::Installer, "Programma di installazione:" },
    // Portuguese (Brazil)
    Label { F::Version, "Versão:" },
    Label { F::Publisher, "Fornecedor:" },
    Label { F::Description, "Descrição:" },
    Label { F::Homepage, "Página inicial:" },
    Label { F::PurchaseUrl, "URL de compra:" },
    Label { F::InstallerType, "Tipo de instalador:" },
    Label { F::InstallerSha256, "Instalador SHA256:" },
    Label { F::ReleaseDate, "Data do Lançamento:" },
    Label { F::InstallerUrl, "URL do instalador:" },
    Label { F::Installer, "Instaladora:" },
    // Russian
    Label { F::Version, "Версия:" },
    Label { F::Publisher, "Издатель:" },
    Label { F::Author, "Автор:" },
    Label { F::Description, "Описание:" },
    Label { F::Homepage, "Домашняя страница:" },
    Label { F::PurchaseUrl, "URL-адрес покупки:" },
    Label { F::InstallerType, "Тип установщика:" },
    Label { F::InstallerSha256, "SHA256 установщика:" },
    Label { F::ReleaseDate, "Дата выпуска:" },
    Label { F::InstallerUrl, "URL-адрес установщика:" },
    Label { F::Installer, "Установщик:" },
};

// The installer block's labels in every text winget's published translations gave them, in any
// revision: the older layout ("Type:", "Download Url:", "SHA256:"), the current one, and the
// block's heading. French puts a blank before the colon and writes its apostrophe both ways.
constexpr std::array older_label_table {
    // English
    Label { F::Installer, "Installer:" },
    Label { F::InstallerType, "Installer Type:" },
    Label { F::InstallerType, "Type:" },
    Label { F::InstallerUrl, "Download Url:" },
    Label { F::InstallerUrl, "Installer Url:" },
    Label { F::InstallerSha256, "Installer SHA256:" },
    Label { F::InstallerSha256, "SHA256:" },
    Label { F::ReleaseDate, "Release Date:" },
    Label { F::Other, "Installer Locale:" },
    Label { F::Other, "Locale:" },
    // Chinese (Simplified)
    Label { F::Installer, "安装：" },
    Label { F::InstallerType, "安装程序类型：" },
    Label { F::InstallerType, "类型:" },
    Label { F::InstallerUrl, "下载 URL：" },
    Label { F::InstallerUrl, "安装程序 URL：" },
    Label { F::InstallerSha256, "SHA256:" },
    Label { F::InstallerSha256, "安装程序 SHA256：" },
    Label { F::ReleaseDate, "发布日期:" },
    Label { F::Other, "区域设置:" },
    Label { F::Other, "安装程序区域设置：" },
    // Chinese (Traditional)
    Label { F::Installer, "安裝程式:" },
    Label { F::InstallerType, "安裝程式類型:" },
    Label { F::InstallerType, "類型:" },
    Label { F::InstallerUrl, "下載 URL:" },
    Label { F::InstallerUrl, "安裝程式 URL:" },
    Label { F::InstallerSha256, "SHA256:" },
    Label { F::InstallerSha256, "安裝程式 SHA256:" },
    Label { F::ReleaseDate, "發行日期:" },
    Label { F::Other, "地區設定:" },
    Label { F::Other, "安裝程式地區設定:" },
    // Japanese
    Label { F::Installer, "インストーラー:" },
    Label { F::InstallerType, "インストーラーの種類:" },
    Label { F::InstallerType, "種類:" },
    Label { F::InstallerUrl, "インストーラーの URL:" },
    Label { F::InstallerUrl, "ダウンロード URL:" },
    Label { F::InstallerSha256, "SHA256:" },
    Label { F::InstallerSha256, "インストーラーの SHA256:" },
    Label { F::ReleaseDate, "リリース日:" },
    Label { F::Other, "インストーラーのロケール:" },
    Label { F::Other, "ロケール:" },
    // Korean
    Label { F::Installer, "설치 관리자:" },
    Label { F::InstallerType, "설치 관리자 유형:" },
    Label { F::InstallerType, "유형:" },
    Label { F::InstallerUrl, "다운로드 URL:" },
    Label { F::InstallerUrl, "설치 관리자 URL:" },
    Label { F::InstallerSha256, "SHA256:" },
    Label { F::InstallerSha256, "설치 관리자 SHA256:" },
    Label { F::ReleaseDate, "릴리스 날짜:" },
    Label { F::Other, "로캘:" },
    Label { F::Other, "설치 관리자 로캘:" },
    // French
    Label { F::Installer, "Programme d'installation\u00a0:" },
    Label { F::InstallerType, "Type du programme d’installation\u00a0:" },
    Label { F::InstallerType, "Type\u00a0:" },
    Label { F::InstallerUrl, "URL de téléchargement\u00a0:" },
    Label { F::InstallerUrl, "URL du programme d’installation\u00a0:" },
    Label { F::InstallerSha256, "SHA256 du programme d’installation\u00a0:" },
    Label { F::InstallerSha256, "SHA256\u00a0:" },
    Label { F::ReleaseDate, "Date de version :" },
    Label { F::Other, "Paramètres régionaux du programme d’installation\u00a0:" },
    Label { F::Other, "Paramètres régionaux\u00a0:" },
    // Spanish
    Label { F::Installer, "Instalador:" },
    Label { F::InstallerType, "Tipo de instalador:" },
    Label { F::InstallerType, "Tipo:" },
    Label { F::InstallerUrl, "Dirección URL de descarga:" },
    Label { F::InstallerUrl, "Dirección URL del instalador:" },
    Label { F::InstallerSha256, "Instalador SHA256:" },
    Label { F::InstallerSha256, "SHA256:" },
    Label { F::ReleaseDate, "Fecha de lanzamiento:" },
    Label { F::Other, "Configuración regional del instalador:" },
    Label { F::Other, "Configuración regional:" },
    // German
    Label { F::Installer, "Installationsprogramm:" },
    Label { F::InstallerType, "Installertyp:" },
    Label { F::InstallerType, "Typ:" },
    Label { F::InstallerUrl, "Download-URL:" },
    Label { F::InstallerUrl, "Installer-URL:" },
    Label { F::InstallerSha256, "SHA256:" },
    Label { F::InstallerSha256, "Sha256-Installer:" },
    Label { F::ReleaseDate, "Freigabedatum:" },
    Label { F::Other, "Gebietsschema:" },
    Label { F::Other, "Installer-Gebietsschema:" },
    // Italian
    Label { F::Installer, "Programma di installazione:" },
    Label { F::InstallerType, "Tipo di programma di installazione:" },
    Label { F::InstallerType, "Tipo:" },
    Label { F::InstallerUrl, "URL del programma di installazione:" },
    Label { F::InstallerUrl, "URL di download:" },
    Label { F::InstallerSha256, "SHA256 del programma di installazione:" },
    Label { F::InstallerSha256, "SHA256:" },
    Label { F::ReleaseDate, "Data di rilascio:" },
    Label { F::Other, "Impostazioni locali del programma di installazione:" },
    Label { F::Other, "Impostazioni locali:" },
    // Portuguese (Brazil)
    Label { F::Installer, "Instaladora:" },
    Label { F::InstallerType, "Tipo de instalador:" },
    Label { F::InstallerType, "Tipo:" },
    Label { F::InstallerUrl, "URL do instalador:" },
    Label { F::InstallerUrl, "Url de download:" },
    Label { F::InstallerSha256, "Instalador SHA256:" },
    Label { F::InstallerSha256, "SHA256:" },
    Label { F::ReleaseDate, "Data do Lançamento:" },
    Label { F::Other, "Local do instalador:" },
    Label { F::Other, "Localidade:" },
    // Russian
    Label { F::Installer, "Установщик:" },
    Label { F::InstallerType, "Тип установщика:" },
    Label { F::InstallerType, "Тип:" },
    Label { F::InstallerUrl, "URL-адрес для скачивания:" },
    Label { F::InstallerUrl, "URL-адрес установщика:" },
    Label { F::InstallerSha256, "SHA256 установщика:" },
    Label { F::InstallerSha256, "SHA256:" },
    Label { F::ReleaseDate, "Дата выпуска:" },
    Label { F::Other, "Языковой стандарт установщика:" },
    Label { F::Other, "Языковой стандарт:" },
};

// The rest of a report's labels, from the same translations (a translation that lacks one prints
// the English text, which is read in every report).
constexpr std::array other_label_table {
    // English
    Label { F::Other, "Publisher Url:" },
    Label { F::Other, "Publisher Support Url:" },
    Label { F::Other, "Moniker:" },
    Label { F::Other, "License:" },
    Label { F::Other, "License Url:" },
    Label { F::Other, "Privacy Url:" },
    Label { F::Other, "Copyright:" },
    Label { F::Other, "Copyright Url:" },
    Label { F::Other, "Release Notes:" },
    Label { F::Other, "Release Notes Url:" },
    Label { F::Other, "Tags:" },
    Label { F::Other, "Documentation:" },
    Label { F::Other, "Agreements:" },
    Label { F::Other, "Installation Notes:" },
    Label { F::Other, "Dependencies:" },
    Label { F::Other, "Offline Distribution Supported:" },
    // Chinese (Simplified)
    Label { F::Other, "发布服务器 URL:" },
    Label { F::Other, "发布服务器支持 URL:" },
    Label { F::Other, "绰号：" },
    Label { F::Other, "许可证:" },
    Label { F::Other, "许可证 URL:" },
    Label { F::Other, "隐私 URL:" },
    Label { F::Other, "版权所有:" },
    Label { F::Other, "发行说明:" },
    Label { F::Other, "发行说明 URL:" },
    Label { F::Other, "标记：" },
    // Japanese
    Label { F::Other, "発行元 URL:" },
    Label { F::Other, "発行元のサポート URL:" },
    Label { F::Other, "モニカー:" },
    Label { F::Other, "ライセンス:" },
    Label { F::Other, "ライセンス URL:" },
    Label { F::Other, "プライバシー URL:" },
    Label { F::Other, "著作権:" },
    Label { F::Other, "リリース ノート:" },
    Label { F::Other, "リリース ノート URL:" },
    Label { F::Other, "タグ:" },
    // Korean
    Label { F::Other, "게시자 URL:" },
    Label { F::Other, "게시자 지원 URL:" },
    Label { F::Other, "모니커:" },
    Label { F::Other, "라이선스:" },
    Label { F::Other, "라이선스 URL:" },
    Label { F::Other, "개인 정보 URL:" },
    Label { F::Other, "저작권:" },
    Label { F::Other, "릴리스 정보:" },
    Label { F::Other, "릴리스 정보 URL:" },
    Label { F::Other, "태그:" },
    // Spanish
    Label { F::Other, "Dirección URL del editor:" },
    Label { F::Other, "Dirección URL de soporte del editor:" },
    Label { F::Other, "Licencia:" },
    Label { F::Other, "Dirección URL de la licencia:" },
    Label { F::Other, "Dirección URL de privacidad:" },
    Label { F::Other, "Notas de la versión:" },
    Label { F::Other, "Dirección URL de notas de la versión:" },
    // German
    Label { F::Other, "Herausgeber-URL:" },
    Label { F::Other, "Herausgeber-Support-URL:" },
    Label { F::Other, "Lizenz:" },
    Label { F::Other, "Lizenz-URL:" },
    Label { F::Other, "Datenschutz-URL:" },
    Label { F::Other, "Versionshinweise:" },
    Label { F::Other, "URL der Versionshinweise:" },
    Label { F::Other, "Markierungen:" },
    // Italian
    Label { F::Other, "URL editore:" },
    Label { F::Other, "URL supporto editore:" },
    Label { F::Other, "Licenza:" },
    Label { F::Other, "URL licenza:" },
    Label { F::Other, "URL privacy:" },
    Label { F::Other, "Note sulla versione:" },
    Label { F::Other, "URL note sulla versione:" },
    Label { F::Other, "Tag:" },
    // Portuguese (Brazil)
    Label { F::Other, "URL do Fornecedor:" },
    Label { F::Other, "URL de Suporte do Fornecedor:" },
    Label { F::Other, "Licença:" },
    Label { F::Other, "URL da licença:" },
    Label { F::Other, "URL de Privacidade:" },
    Label { F::Other, "Notas de Versão" },
    Label { F::Other, "URL de Notas de Versão:" },
    Label { F::Other, "Marcas:" },
    // Russian
    Label { F::Other, "URL-адрес издателя:" },
    Label { F::Other, "URL-адрес службы поддержки издателя:" },
    Label { F::Other, "Моникер:" },
    Label { F::Other, "Лицензия:" },
    Label { F::Other, "URL-адрес лицензии:" },
    Label { F::Other, "URL-адрес заявления о конфиденциальности:" },
    Label { F::Other, "Авторское право:" },
    Label { F::Other, "Заметки о выпуске:" },
    Label { F::Other, "URL-адрес заметок о выпуске:" },
    Label { F::Other, "Теги:" },
};

// winget's whole message, or its first sentence where a second one follows (builds differ in it).
constexpr std::array no_package_table {
    std::string_view("No package found matching input criteria."),
    std::string_view("找不到与输入条件匹配的程序包。"),
    std::string_view("未找到符合輸入條件的套件。"),
    std::string_view("入力条件に一致するパッケージが見つかりませんでした。"),
    std::string_view("입력 조건과 일치하는 패키지를 찾을 수 없습니다."),
    std::string_view("Aucun package ne correspond aux critères sélectionnés."),
    std::string_view("No se encontró ningún paquete coincidente con los criterios de busqueda."),
    std::string_view("Es wurde kein Paket gefunden, das den Eingabekriterien entspricht."),
    std::string_view("Nessun pacchetto trovato con criteri di input corrispondenti."),
    std::string_view("Nenhum pacote encontrou os critérios de entrada correspondentes."),
    std::string_view("Не найдены пакеты, совпадающие с введенными условиями."),
};

// The first sentence of winget's message for several matches, in the same language order as
// no_package_table: row 0 is English, row 6 Spanish, row 10 Russian. Both Chinese rows begin with
// "找到", which is also the Traditional Chinese word in found_table, so a line has to be tested
// against these messages before that word alone may count as a single package found. Each row
// spells out std::string_view because std::array deduces its element type from the rows: bare
// literals would give an array of const char*, which does not convert to the span the accessor
// returns.
constexpr std::array multiple_table {
    std::string_view("Multiple packages found matching input criteria."),
    std::string_view("找到多个与输入条件匹配的程序包。"),
    std::string_view("找到多個符合輸入條件的套件。"),
    std::string_view("複数のパッケージが入力条件に一致しました。"),
    std::string_view("입력 조건과 일치하는 패키지가 여러 개 있습니다."),
    std::string_view("Plusieurs packages correspondent à vos critères."),
    std::string_view("Se encontraron varios paquetes coincidentes con los criterios de entrada."),
    std::string_view("Mehrere Pakete mit übereinstimmenden Eingabekriterien gefunden."),
    std::string_view("Multipli pacchetti hanno trovato criteri di input corrispondenti."),
    std::string_view("Vários pacotes encontraram critérios de entrada correspondentes."),
    std::string_view("Обнаружено несколько пакетов, совпадающих с введенными условиями."),
};

// The lines under a table, from winget's translations; "{0}" stands for a count.
constexpr std::array footer_table {
    // English
    std::string_view("{0} upgrades available."),
    std::string_view("additional entries truncated due to result limit"),
    std::string_view("The following packages have an upgrade available, but require explicit targeting for upgrade:"),
    std::string_view("{0} package(s) have a pin that needs to be removed before upgrade"),
    std::string_view("{0} package(s) have pins that prevent upgrade. Use the 'winget pin' command to view and edit "
                     "pins. Using the '--include-pinned' argument may show more results."),
    std::string_view("{0} package(s) are pinned and need to be explicitly upgraded."),
    std::string_view(
        "{0} package(s) have version numbers that cannot be determined. Use --include-unknown to see all results."),
    // Chinese (Simplified)
    std::string_view("{0} 升级可用。"),
    std::string_view("由于结果限制而截断了其他条目"),
    std::string_view("以下程序包有可用的升级，但需要显式目标才能进行升级："),
    std::string_view("{0} 程序包拥有需要在升级前移除的包钉"),
    std::string_view("{0} 程序包拥有阻止升级的包钉。使用 'winget pin' 命令查看和编辑包钉。使用 --include-pinned "
                     "参数可能显示更多结果。"),
    std::string_view("{0} 程序包已固定，需要显式升级。"),
    std::string_view("{0} 程序包的版本号无法确定。使用 --include-unknown 查看所有结果。"),
    // Chinese (Traditional)
    std::string_view("{0} 個升級可供使用。"),
    std::string_view("由於結果限制，已截斷其他項目"),
    std::string_view("以下套件有可用的升級，但需要升級的明確顯示目標:"),
    std::string_view("{0} 個包裹具有更新前需要先移除的釘選"),
    std::string_view("{0} 個套件有阻止更新的釘選。請使用「winget pin」指令來檢視並編輯釘選。使用 --include-pinned "
                     "(包含固定項目) 引數可能會顯示更多結果。"),
    std::string_view("{0} 套件已固定且需要特別更新。"),
    std::string_view("{0} 套件具有無法確認的版本號碼。使用--include-unknown (包含未知項目) 來看到所有結果。"),
    // Japanese
    std::string_view("{0} アップグレードを利用できます。"),
    std::string_view("結果制限により、エントリがさらに切り捨てられました"),
    std::string_view("次のパッケージにはアップグレードを適用可能ですが、アップグレードには明示的対象化が必要です:"),
    std::string_view("{0} 個のパッケージには、アップグレードする前に削除する必要があるピンがあります"),
    std::string_view(
        "{0} 個のパッケージにアップグレードを妨げるピンがあります。ピンを表示および編集するには、'winget pin' "
        "コマンドを使用します。'--include-pinned' 引数を使用すると、より多くの結果が表示される場合があります。"),
    std::string_view("{0} パッケージがピン留めされているため、明示的にアップグレードする必要があります。"),
    std::string_view(
        "{0} 個のパッケージのバージョン番号を判別できません。すべての結果を表示するには、--include-unknown "
        "を使用してください。"),
    // Korean
    std::string_view("{0} 업그레이드를 사용할 수 있습니다."),
    std::string_view("결과 한도로 잘렸습니다."),
    std::string_view("다음 패키지에는 업그레이드를 사용할 수 있지만 업그레이드를 위해 명시적 대상 지정이 필요합니다."),
    std::string_view("{0} 패키지에 업그레이드 전에 제거해야 하는 PIN이 있습니다."),
    std::string_view("{0} 패키지에 업그레이드를 방지하는 핀이 있습니다. 'winget pin' 명령을 사용하여 핀을 보고 "
                     "편집합니다. --include-pinned 인수를 사용하면 더 많은 결과가 표시될 수 있습니다."),
    std::string_view("{0} 패키지가 고정되어 있으므로 명시적으로 업그레이드해야 합니다."),
    std::string_view(
        "{0} 패키지에 확인할 수 없는 버전 번호가 있습니다. 모든 결과를 보려면 --include-unknown 사용하세요."),
    // French
    std::string_view("{0} mises à niveau disponibles."),
    std::string_view("entrées supplémentaires tronquées en raison de la limite de résultats"),
    std::string_view("Les packages suivants ont une mise à niveau disponible, mais nécessitent un ciblage explicite "
                     "pour la mise à niveau\u00a0:"),
    std::string_view("{0} package(s) ont une épingle qui doit être supprimée avant la mise à niveau"),
    std::string_view(
        "{0} package(s) ont des épingles qui empêchent la mise à niveau. Utilisez la commande «\u00a0winget "
        "pin\u00a0» pour afficher et modifier les épingles. L’utilisation de l’argument --include-pinned peut "
        "afficher plus de résultats."),
    std::string_view("{0} package(s) sont épinglé(s) et doit(doivent) être explicitement mis à niveau."),
    std::string_view("{0} package(s) a(ont) des numéros de version qui ne peuvent pas être déterminés. Utilisez "
                     "--include-unknown pour afficher tous les résultats."),
    // Spanish
    std::string_view("{0} actualizaciones disponibles."),
    std::string_view("se omitieron otras entradas por el límite de resultados"),
    std::string_view("Los siguientes paquetes tienen una actualización disponible, pero requieren un destino explícito "
                     "para la actualización:"),
    std::string_view("{0} paquetes tienen un pin que debe quitarse antes de la actualización"),
    std::string_view("{0} paquetes tienen anclajes que impiden la actualización. Use el comando \"winget pin\" para "
                     "ver y editar los anclajes. Si usa el argumento --include-pinned puede mostrar más resultados."),
    std::string_view("{0} paquetes están anclados y deben actualizarse explícitamente."),
    std::string_view("{0} paquete(s) tienen números de versión que no se pueden determinar. Use --include-unknown para "
                     "ver todos los resultados."),
    // German
    std::string_view("{0} Aktualisierungen verfügbar."),
    std::string_view("zusätzliche Einträge wegen Ergebnisgrenzwert abgeschnitten"),
    std::string_view("Für die folgenden Pakete ist ein Upgrade verfügbar, für das Upgrade ist jedoch eine explizite "
                     "Zielgruppenadressierung erforderlich:"),
    std::string_view("{0} Pakete verfügen über einen Pin, der vor dem Upgrade entfernt werden muss"),
    std::string_view("{0} Pakete verfügen über Pins, die ein Upgrade verhindern. Verwenden Sie den Befehl \"winget "
                     "pin\", um Pins anzuzeigen und zu bearbeiten. Wenn Sie das --include-pinned-Argument verwenden, "
                     "werden möglicherweise weitere Ergebnisse angezeigt."),
    std::string_view("{0} Pakete sind angeheftet und müssen explizit aktualisiert werden."),
    std::string_view("Mindestens {0} Paket verfügt über Versionsnummern, die nicht ermittelt werden können. Verwenden "
                     "Sie „--include-unknown“, um alle Ergebnisse anzuzeigen."),
    // Italian
    std::string_view("{0} aggiornamenti disponibili."),
    std::string_view("voci aggiuntive troncate a causa del limite dei risultati"),
    std::string_view("Per i pacchetti seguenti è disponibile un aggiornamento, ma è necessario un targeting esplicito "
                     "per l'aggiornamento:"),
    std::string_view("{0} pacchetti hanno un PIN che deve essere rimosso prima dell'aggiornamento"),
    std::string_view(
        "{0} pacchetti contiene pin che impediscono l'aggiornamento. Utilizza il comando 'winget pin' per visualizzare "
        "e modificare le scelte. L'utilizzo dell'argomento --include-pinned può mostrare più risultati."),
    std::string_view("{0} pacchetti sono aggiunti e devono essere aggiornati in modo esplicito."),
    std::string_view("{0} pacchetti contengono numeri di versione che non possono essere determinati. Usare "
                     "--include-unknown per visualizzare tutti i risultati."),
    // Portuguese (Brazil)
    std::string_view("{0} atualizações disponíveis."),
    std::string_view("entradas adicionais truncadas devido ao limite de resultado"),
    std::string_view(
        "Os pacotes a seguir têm uma atualização disponível, mas exigem uma segmentação explícita para atualização:"),
    std::string_view("{0} pacote(s) têm um pin que precisa ser removido antes da atualização"),
    std::string_view("{0} pacote(s) têm pinos que impedem a atualização. Use o comando 'winget pin' para exibir e "
                     "editar marcações. Usar o argumento '--include-pinned' pode mostrar mais resultados."),
    std::string_view("{0} os pacotes estão fixados e precisam ser atualizados explicitamente."),
    std::string_view("{0} pacotes têm números de versão que não podem ser determinados. Use --include-unknown para ver "
                     "todos os resultados."),
    // Russian
    std::string_view("Доступны обновления: {0}."),
    std::string_view("дополнительные записи усечены из-за ограничения количества результатов"),
    std::string_view(
        "Для следующих пакетов доступно обновление, но для обновления требуется явный выбор целевого объекта."),
    std::string_view("Несколько ({0}) пакетов используют закрепление, которое необходимо удалить перед обновлением"),
    std::string_view("Несколько ({0}) пакетов используют закрепления, которые препятствуют обновлению. Воспользуйтесь "
                     "командой \"winget pin\" для просмотра и изменения закреплений. Использование аргумента "
                     "--include-pinned может привести к отображению дополнительных результатов."),
    std::string_view("Несколько ({0}) пакетов закреплены и должны быть явно обновлены."),
    std::string_view("Несколько ({0}) пакетов содержат номера версий, которые невозможно определить. Используйте "
                     "параметр --include-unknown для просмотра всех результатов."),
};

// The word winget prints for a package it found, one row per language in the order of the two
// message tables above. The second text is filled only where the word cannot tell the language:
// "Encontrado" is both Spanish (row 6) and Portuguese (row 9), and the version label "Versión:" or
// "Versão:" separates them. Those two labels have to stay spelled as in translated_label_table.
// Case matters as well: the English, German and Italian words occur in lower case inside the
// messages for no match and for several, as in "No package found", so a comparison that ignores
// case could take a failure for a hit.
constexpr std::array found_table {
    FoundWord { "Found", "" },
    FoundWord { "已找到", "" },
    FoundWord { "找到", "" },
    FoundWord { "見つかりました", "" },
    FoundWord { "찾음", "" },
    FoundWord { "Trouvé", "" },
    FoundWord { "Encontrado", "Versión:" },
    FoundWord { "Gefunden", "" },
    FoundWord { "Trovato", "" },
    FoundWord { "Encontrado", "Versão:" },
    FoundWord { "Найдено", "" },
};
// Stops the build when a language is added to or removed from one of the three tables but not the
// others; two comparisons are enough, since both have found_table on one side. With eleven rows in
// each, an index taken from one table is in range for the other two. Only the lengths are
// compared: two rows swapped in a single table still compile and would pair one language's word
// with another's message, so the order has to be kept by hand. The footer table is outside this
// check, as it holds seven rows per language instead of one.
static_assert(found_table.size() == no_package_table.size() && found_table.size() == multiple_table.size());

}

// No text occurs twice in the table, so the first equal row is the only one and gives a single
// column. A language's own block may be partial: French has no row for "Version" or "Source",
// which it shares with English, so a lookup has to scan the whole table and not one block. Titles
// have to be compared at full length and with their blanks. If the Korean id title "장치 ID" were
// split at its blank, the rest, "ID", would match the Simplified Chinese row, and the column would
// start five cells too far right (two wide characters and a space).
std::span<const Title> titles() { return title_table; }
// There are no English rows here, and no French or Traditional Chinese ones, so this span alone
// does not cover every report. A text already listed is not repeated for a later language:
// "Autor:" stands under Spanish only and serves German and Portuguese too, so a match tells the
// field but not the language. The closing colon is part of the match and keeps a short label from
// matching the start of a longer one: "インストーラー:" is no prefix of "インストーラーの種類:". Full-width colons
// are different characters from ASCII ones, and the Korean homepage label has none, so code must
// not assume that a label ends in ":".
std::span<const Label> translated_labels() { return translated_label_table; }
std::span<const Label> older_installer_labels() { return older_label_table; }
std::span<const Label> other_labels() { return other_label_table; }
// These are patterns, not finished lines. A row holds at most one "{0}", and the text on both
// sides of it has to match: "3 upgrades available." fits "{0} upgrades available." with nothing
// before the count and " upgrades available." after it. The count need not come first; Russian has
// "Доступны обновления: {0}." and German "Mindestens {0} Paket". Rows without "{0}" are fixed
// text. Long rows are written as adjacent literals, which the compiler joins without a separator,
// so the blank that ends a piece is part of the message. A footer that no row matches could be
// taken for a package line.
std::span<const std::string_view> table_footers() { return footer_table; }
// The row index is the language and is shared with multiple_packages_messages() and found_words(),
// so a new language goes into the same place in all three tables. A row may be only the beginning
// of what winget prints, so it has to be matched as a prefix; equality would miss output with a
// second sentence. These messages should also be tested before the found words are searched for
// inside a line: the Traditional Chinese row "未找到符合…" contains "找到", that language's word for a
// package found, from its second character on.
std::span<const std::string_view> no_package_messages() { return no_package_table; }
// Reports that several packages fit, which is a different outcome from none and from one: going by
// the header of winget::table, the show report then carries a table of the matches. No row is the
// start of a row in no_package_messages(), so the two sets of messages can be tested in either
// order.
std::span<const std::string_view> multiple_packages_messages() { return multiple_table; }
// A caller must not stop at the first row whose word fits when that row has a second text. For a
// Portuguese report "Encontrado" fits row 6 first, but "Versión:" does not occur there, so the
// search has to go on to row 9, whose "Versão:" does. Stopping at row 6 would take the report for
// Spanish. The word also has to be tested at a fixed place, not anywhere in the line: "找到" is
// contained in the Simplified Chinese "已找到", which stands one row earlier. Like the other spans
// returned here, this one refers to static data and stays valid for the whole run.
std::span<const FoundWord> found_words() { return found_table; }

}
