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

// The installer block of older winget builds: English, then Spanish.
constexpr std::array older_label_table {
    Label { F::InstallerType, "Type:" },
    Label { F::InstallerUrl, "Download Url:" },
    Label { F::InstallerSha256, "SHA256:" },
    Label { F::InstallerType, "Tipo:" },
    Label { F::InstallerUrl, "Dirección URL de descarga:" },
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
static_assert(found_table.size() == no_package_table.size() && found_table.size() == multiple_table.size());

}

std::span<const Title> titles() { return title_table; }
std::span<const Label> translated_labels() { return translated_label_table; }
std::span<const Label> older_installer_labels() { return older_label_table; }
std::span<const std::string_view> no_package_messages() { return no_package_table; }
std::span<const std::string_view> multiple_packages_messages() { return multiple_table; }
std::span<const FoundWord> found_words() { return found_table; }

}
