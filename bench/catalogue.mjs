// A generated winget catalogue for the carried stand-in (HALVORN_WINGET_CATALOGUE): one version,
// installer and default-locale manifest per package, laid out as the catalogue's own folders are.
import fs from 'node:fs'
import os from 'node:os'
import path from 'node:path'

// packages: [{ publisher, tool, name, version, description }]; the id is "<publisher>.<tool>".
function writeCatalogue(root, packages) {
  for (const { publisher, tool, name, version, description } of packages) {
    const id = `${publisher}.${tool}`
    const dir = path.join(root, 'manifests', publisher[0].toLowerCase(), publisher, tool, version)
    fs.mkdirSync(dir, { recursive: true })
    const head = `PackageIdentifier: ${id}\nPackageVersion: "${version}"\n`
    fs.writeFileSync(path.join(dir, `${id}.yaml`), `${head}DefaultLocale: en-US\nManifestType: version\nManifestVersion: 1.6.0\n`)
    fs.writeFileSync(
      path.join(dir, `${id}.installer.yaml`),
      `${head}Installers:\n- Architecture: x64\n  InstallerType: exe\n  InstallerUrl: https://example.com/${id}.exe\n` +
        `  InstallerSha256: ${'AB'.repeat(32)}\nManifestType: installer\nManifestVersion: 1.6.0\n`
    )
    fs.writeFileSync(
      path.join(dir, `${id}.locale.en-US.yaml`),
      `${head}PackageLocale: en-US\nPublisher: ${publisher}\nPackageName: ${name}\nLicense: MIT\n` +
        `ShortDescription: ${description}\nManifestType: defaultLocale\nManifestVersion: 1.6.0\n`
    )
  }
}

// Writes the packages into a new temporary folder, runs `body(folder)` and removes the folder.
export async function withCatalogue(packages, body) {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'halvorn-bench-catalogue-'))
  try {
    writeCatalogue(root, packages)
    return await body(root)
  } finally {
    fs.rmSync(root, { recursive: true, force: true })
  }
}
