<#
.SYNOPSIS
Intune remediation, remediation script: updates every MERVIX device attached
to this machine and prints one summary line last.

.DESCRIPTION
Runs mervix-update.exe update --all --json and prints the run's end line last:
one JSON object of at most 2,048 characters with the counts of devices
updated, repaired, up to date and failed, the exit code and the message,
which is what Intune keeps of the output. Exits 0 when every device runs the
carried firmware (or a version other than an older one), otherwise with the
updater's exit code, whose meaning docs/fleet.md's table gives.
#>
param(
    [string]$Tool = "$env:ProgramFiles\MERVIX Updater\mervix-update.exe"
)

try { [Console]::OutputEncoding = New-Object System.Text.UTF8Encoding $false } catch { }

if (-not (Test-Path -LiteralPath $Tool -PathType Leaf)) {
    Write-Output "mervix-update.exe is not at $Tool; install the MSI first."
    exit 127
}

$run = @(& $Tool update --all --json)
$code = $LASTEXITCODE
$end = $run | Where-Object { $_ -match '^\{"event":"end","end":' } | Select-Object -Last 1
if (-not $end) { $end = '{"event":"end","exit_code":' + $code + '}' }
Write-Output $end
if (@(0, 5) -contains $code) { exit 0 }
exit $code
