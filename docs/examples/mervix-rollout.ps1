<#
.SYNOPSIS
One machine's part in a firmware rollout: lists the MERVIX devices attached,
updates them all, and writes one report for this machine.

.DESCRIPTION
Runs mervix-update.exe list --json and mervix-update.exe update --all --json
and writes one report of JSON lines: a first line naming the machine, every
line of both commands but the progress lines, and a last line with the
update's exit code and what it means for the rollout (done, retry-later or
needs-a-person). The report appears whole when the run ends, never half
written. Exits with the update's exit code. Run it from the management tool
or a scheduled task, as a user allowed to open the devices' COM ports.

.PARAMETER Report
The report file; default: mervix-report-<computer name>.jsonl in the current folder.

.PARAMETER Tool
The command-line tool; default: where the MSI installs it.

.EXAMPLE
powershell -ExecutionPolicy Bypass -File mervix-rollout.ps1 -Report \\server\rollout\$env:COMPUTERNAME.jsonl
#>
param(
    [string]$Report = "mervix-report-$env:COMPUTERNAME.jsonl",
    [string]$Tool = "$env:ProgramFiles\MERVIX Updater\mervix-update.exe"
)

# The tool writes UTF-8; PowerShell decodes a program's output in the
# console's code page unless told otherwise. Without a console there is
# nothing to tell.
try { [Console]::OutputEncoding = New-Object System.Text.UTF8Encoding $false } catch { }

if (-not (Test-Path -LiteralPath $Tool -PathType Leaf)) {
    Write-Error "mervix-update.exe is not at $Tool; install the MSI or give -Tool."
    exit 127
}

# What the update's exit code means for the rollout.
function Get-Outcome([int]$Code) {
    if ($Code -eq 0 -or $Code -eq 5) { return 'done' }
    if (@(2, 4, 6, 7, 13) -contains $Code) { return 'retry-later' }
    # 129-192: stopped by a signal, as at a shutdown; the next run finishes it.
    if ($Code -gt 128 -and $Code -le 192) { return 'retry-later' }
    return 'needs-a-person'
}

function Get-UtcNow { (Get-Date).ToUniversalTime().ToString('yyyy-MM-ddTHH:mm:ssZ') }

# Computer names hold letters, digits and dashes; anything else is dropped,
# so that the name needs no escaping in JSON.
$machine = $env:COMPUTERNAME -replace '[^A-Za-z0-9.-]', ''
$lines = New-Object System.Collections.Generic.List[string]
$lines.Add('{"event":"machine","host":"' + $machine + '","started":"' + (Get-UtcNow) + '"}')
foreach ($line in (& $Tool list --json)) { $lines.Add($line) }
$update = & $Tool update --all --json
$code = $LASTEXITCODE
foreach ($line in $update) {
    if (-not $line.StartsWith('{"event":"progress"')) { $lines.Add($line) }
}
$lines.Add('{"event":"rollout","host":"' + $machine + '","exit_code":' + $code + ',"outcome":"' +
    (Get-Outcome $code) + '","finished":"' + (Get-UtcNow) + '"}')

$path = $ExecutionContext.SessionState.Path.GetUnresolvedProviderPathFromPSPath($Report)
$partial = "$path.partial"
[System.IO.File]::WriteAllLines($partial, $lines, (New-Object System.Text.UTF8Encoding $false))
Move-Item -Force -LiteralPath $partial -Destination $path
exit $code
