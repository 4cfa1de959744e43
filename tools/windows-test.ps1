# Runs the test programs natively on Windows, without Wine: the unit tests, each end-to-end
# test in a process of its own (as ctest runs them under Wine), and the two-monitor tests.
# A test that needs what only Wine gives, or two monitors, skips and prints why. The
# programs are the cross-built ones, with tesmarin.exe beside them (build\bin, or -Bin).
# Exit code 0 when nothing failed.
#   pwsh -File tools/windows-test.ps1 [-Bin build\bin] [-Results build\test-results]
param(
    [string]$Bin = "build\bin",
    [string]$Results = "build\test-results"
)
$ErrorActionPreference = "Stop"
New-Item -ItemType Directory -Force -Path $Results | Out-Null
$failed = [System.Collections.Generic.List[string]]::new()

function Invoke-Tests([string]$Program, [string]$Filter, [string]$Report) {
    $exe = Join-Path $Bin "$Program.exe"
    $xml = Join-Path $Results "$Report.xml"
    & $exe "--gtest_filter=$Filter" "--gtest_output=xml:$xml"
    if ($LASTEXITCODE -ne 0) { $failed.Add("$Program $Filter (exit code $LASTEXITCODE)") }
}

# The names gtest lists: "Suite." lines, then an indented line per test.
function Get-Tests([string]$Program) {
    $suite = ""
    foreach ($line in & (Join-Path $Bin "$Program.exe") --gtest_list_tests) {
        if ($line -match '^(\S+\.)') { $suite = $Matches[1] }
        elseif ($line -match '^\s+(\S+)') { "$suite$($Matches[1])" }
    }
}

Write-Host "== unit tests"
Invoke-Tests "unit_tests" "*" "unit_tests"
foreach ($program in "e2e_tests", "e2e_monitors_tests") {
    foreach ($test in Get-Tests $program) {
        Write-Host "== $test"
        Invoke-Tests $program $test "$program-$test"
    }
}

if ($failed.Count -gt 0) {
    Write-Host "Failed:"
    $failed | ForEach-Object { Write-Host "  $_" }
    exit 1
}
Write-Host "All tests passed (skipped ones say why above)."
exit 0
