#!/usr/bin/env python3
"""Checks the package-manager manifests of a release set against the files they describe.

    check_manifests.py DIST VERSION DOWNLOAD_URL SOURCE_DIR

Every value is checked: the winget files (schema line, types, identifier, version, the
installer's SHA-256 and URL for each scope, the uninstall entry the installer writes in each,
the machine scope's switch) and the Scoop file
(zip URL and hash, the programs it names inside the zip, checkver and autoupdate). YAML is
read with a real parser, so a value that YAML would take for a number, a date or a
boolean fails here as it would in winget. Prints the Apps & features entries and the
machine scope's switches as NAME=VALUE lines for the installed-entry check that follows; exits 1 with the reasons otherwise.
"""
import datetime
import hashlib
import json
import os
import re
import sys
import zipfile

import yaml

SCHEMA = "1.10.0"
errors = []


def check(ok, what):
    if not ok:
        errors.append(what)
    return ok


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def nsi_values(source):
    """The uninstall entry as the installer script writes it, with the names of its two scopes
    (NAME_USER, NAME_MACHINE), and the script's text."""
    text = open(os.path.join(source, "packaging", "tesmarin.nsi"), encoding="utf-8").read()
    key = re.search(r'^!define UNINST_KEY "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\([^"\\]+)"$',
                    text, re.M)
    values = dict(re.findall(r'^\s*WriteRegStr SHCTX "\$\{UNINST_KEY\}" "(\w+)" "([^"]*)"', text, re.M))
    values.update(re.findall(r'^!define (NAME_USER|NAME_MACHINE) "([^"]*)"$', text, re.M))
    return (key.group(1) if key else None), values, text


def read_yaml(path, manifest_type):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    first = text.split("\n", 1)[0]
    check(first == f"# yaml-language-server: $schema=https://aka.ms/winget-manifest.{manifest_type}.{SCHEMA}.schema.json",
          f"{path}: schema line {first!r}")
    check(not text.startswith("\ufeff") and "\r" not in text and "\t" not in text, f"{path}: BOM, CR or tab")
    data = yaml.safe_load(text)
    check(isinstance(data, dict), f"{path}: not a mapping")
    return data if isinstance(data, dict) else {}


def same_keys(data, keys, where):
    check(set(data) == set(keys), f"{where}: keys {sorted(data)} instead of {sorted(keys)}")


def string_values(data, where):
    """winget reads every value here as a string; YAML must not turn one into a number or a date."""
    for k, v in data.items():
        if isinstance(v, list):
            for item in v:
                if isinstance(item, dict):
                    string_values(item, f"{where}.{k}[]")
                else:
                    check(isinstance(item, str), f"{where}.{k}[]: {item!r} is not text")
        elif isinstance(v, dict):
            string_values(v, f"{where}.{k}")
        else:
            check(isinstance(v, str), f"{where}.{k}: {v!r} is not text")


def main():
    dist, version, download, source = sys.argv[1:5]
    download = download.rstrip("/")
    setup = f"tesmarin-{version}-setup.exe"
    zip_name = f"tesmarin-{version}-win64.zip"
    key, entry, script = nsi_values(source)
    check(key and entry.get("NAME_USER") and entry.get("NAME_MACHINE") and entry.get("Publisher"),
          "no uninstall entry in the installer script")
    # The script names its entry through the defines, one name for each scope.
    check(entry.get("DisplayName") == "${NAME_USER}", f"DisplayName {entry.get('DisplayName')!r}")
    check('WriteRegStr SHCTX "${UNINST_KEY}" "DisplayName" "${NAME_MACHINE}"' in script, "no machine-wide DisplayName")
    website = re.search(r'^set\(TESMARIN_WEBSITE "([^"]+)"', open(os.path.join(source, "CMakeLists.txt")).read(), re.M)
    website = website.group(1) if website else None
    with zipfile.ZipFile(os.path.join(dist, zip_name)) as z:
        zip_files = z.namelist()
        zip_date = datetime.date(*z.getinfo("tesmarin.exe").date_time[:3]).isoformat()
    with open(os.path.join(source, "LICENSE"), encoding="utf-8") as f:
        licence = f.readline().strip()

    # winget: three files named after the identifier.
    files = sorted(os.listdir(os.path.join(dist, "winget")))
    ids = {f.split(".yaml")[0].split(".installer")[0].split(".locale.")[0] for f in files}
    check(len(ids) == 1, f"winget files of several packages: {files}")
    pid = ids.pop() if len(ids) == 1 else ""
    check(re.fullmatch(r"[^.\s\\/:*?\"<>|\x01-\x1f]{1,32}(\.[^.\s\\/:*?\"<>|\x01-\x1f]{1,32}){1,7}", pid),
          f"identifier {pid!r}")
    check(files == sorted([f"{pid}.yaml", f"{pid}.installer.yaml", f"{pid}.locale.en-US.yaml"]), f"winget files {files}")
    w = os.path.join(dist, "winget")
    ver = read_yaml(os.path.join(w, f"{pid}.yaml"), "version")
    loc = read_yaml(os.path.join(w, f"{pid}.locale.en-US.yaml"), "defaultLocale")
    ins = read_yaml(os.path.join(w, f"{pid}.installer.yaml"), "installer")
    for name, data, mtype in (("version", ver, "version"), ("defaultLocale", loc, "defaultLocale"),
                              ("installer", ins, "installer")):
        string_values(data, name)
        check(data.get("PackageIdentifier") == pid, f"{name}: PackageIdentifier")
        check(data.get("PackageVersion") == version, f"{name}: PackageVersion {data.get('PackageVersion')!r}")
        check(data.get("ManifestType") == mtype, f"{name}: ManifestType")
        check(data.get("ManifestVersion") == SCHEMA, f"{name}: ManifestVersion {data.get('ManifestVersion')!r}")

    same_keys(ver, ["PackageIdentifier", "PackageVersion", "DefaultLocale", "ManifestType", "ManifestVersion"], "version")
    check(ver.get("DefaultLocale") == "en-US" == loc.get("PackageLocale"), "DefaultLocale and PackageLocale")

    same_keys(loc, ["PackageIdentifier", "PackageVersion", "PackageLocale", "Publisher", "PackageName", "PackageUrl",
                    "License", "ShortDescription", "Moniker", "ManifestType", "ManifestVersion"], "defaultLocale")
    check(loc.get("Publisher") == entry.get("Publisher"), f"Publisher {loc.get('Publisher')!r}")
    check(loc.get("PackageName") == entry.get("NAME_USER"), f"PackageName {loc.get('PackageName')!r}")
    check(loc.get("PackageUrl") == website, f"PackageUrl {loc.get('PackageUrl')!r}")
    check(licence == f"{loc.get('License')} License", f"License {loc.get('License')!r} against {licence!r}")
    check(3 <= len(loc.get("ShortDescription", "")) <= 256, "ShortDescription length")
    check(loc.get("Moniker") == "tesmarin", "Moniker")

    same_keys(ins, ["PackageIdentifier", "PackageVersion", "InstallerType", "InstallModes",
                    "UpgradeBehavior", "ProductCode", "ReleaseDate", "Installers",
                    "ManifestType", "ManifestVersion"], "installer")
    check(ins.get("InstallerType") == "nullsoft", "InstallerType")
    check(ins.get("InstallModes") == ["interactive", "silent"], "InstallModes")
    check(ins.get("UpgradeBehavior") == "install", "UpgradeBehavior")
    check(ins.get("ProductCode") == key, f"ProductCode {ins.get('ProductCode')!r} against the key {key!r}")
    check(ins.get("ReleaseDate") == zip_date, f"ReleaseDate {ins.get('ReleaseDate')!r} against {zip_date}")
    check(entry.get("DisplayVersion") == "${VERSION}", "the installer writes another DisplayVersion")

    # One installer, two scopes: the per-user install as it runs by default (it asks for no
    # elevation and writes HKCU), and the machine-wide one with /ALLUSERS, which winget passes
    # after nullsoft's own /S. That one needs an administrator and does not elevate itself.
    def apps_entry(name):
        return [{"DisplayName": name, "Publisher": entry.get("Publisher"), "DisplayVersion": version, "ProductCode": key}]
    package = {"Architecture": "x64", "InstallerUrl": f"{download}/{setup}",
               "InstallerSha256": sha256(os.path.join(dist, setup)).upper()}
    expected = [dict(package, Scope="user", AppsAndFeaturesEntries=apps_entry(entry.get("NAME_USER"))),
                dict(package, Scope="machine", InstallerSwitches={"Custom": "/ALLUSERS"},
                     ElevationRequirement="elevationRequired", AppsAndFeaturesEntries=apps_entry(entry.get("NAME_MACHINE")))]
    installers = ins.get("Installers")
    check(installers == expected, f"Installers {installers}")
    check('${GetOptions} $R0 "/ALLUSERS" $1' in script and 'RequestExecutionLevel user' in script,
          "the installer script takes no /ALLUSERS, or elevates itself")
    machine = installers[1] if isinstance(installers, list) and len(installers) == 2 and isinstance(installers[1], dict) else {}

    # Scoop: the portable zip.
    with open(os.path.join(dist, "scoop", "tesmarin.json"), encoding="utf-8") as f:
        scoop = json.load(f)
    same_keys(scoop, ["version", "description", "homepage", "license", "url", "hash", "bin", "shortcuts",
                      "checkver", "autoupdate"], "scoop")
    check(scoop.get("version") == version, "scoop version")
    check(scoop.get("description") == loc.get("ShortDescription"), "scoop description")
    check(scoop.get("homepage") == website, "scoop homepage")
    check(scoop.get("license") == loc.get("License"), "scoop license")
    check(scoop.get("url") == f"{download}/{zip_name}", f"scoop url {scoop.get('url')!r}")
    check(scoop.get("hash") == sha256(os.path.join(dist, zip_name)), "scoop hash")
    check(scoop.get("bin") == "tesmarin.exe" and scoop.get("bin") in zip_files, "scoop bin")
    shortcuts = scoop.get("shortcuts")
    check(isinstance(shortcuts, list) and len(shortcuts) == 1 and shortcuts[0] == ["tesmarin.exe", "tesmarin"]
          and shortcuts[0][0] in zip_files, f"scoop shortcuts {shortcuts}")
    checkver = scoop.get("checkver", {})
    check(set(checkver) == {"url", "regex"} and checkver.get("url") == f"{download}/", f"scoop checkver {checkver}")
    # checkver finds the version in a page that links the zip; autoupdate builds the same URL back.
    page = f'<a href="{zip_name}">{zip_name}</a> <a href="tesmarin-{version}-setup.exe">setup</a>'
    found = re.search(checkver.get("regex", "^$"), page)
    check(found is not None and found.group(1) == version, "scoop checkver regex does not find the version")
    autoupdate = scoop.get("autoupdate", {})
    check(set(autoupdate) == {"url"}, f"scoop autoupdate {autoupdate}")
    check(autoupdate.get("url", "").replace("$version", version) == scoop.get("url"), "scoop autoupdate url")

    if errors:
        for e in errors:
            print(f"check_manifests: {e}", file=sys.stderr)
        return 1
    print(f"PRODUCT_CODE={key}")
    print(f"DISPLAY_NAME={entry['NAME_USER']}")
    print(f"MACHINE_DISPLAY_NAME={machine['AppsAndFeaturesEntries'][0]['DisplayName']}")
    print(f"MACHINE_SWITCHES=/S {machine['InstallerSwitches']['Custom']}")
    print(f"PUBLISHER={entry['Publisher']}")
    print(f"DISPLAY_VERSION={version}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
