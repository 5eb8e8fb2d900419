<#
.SYNOPSIS
Intune remediation, detection script: exits 1 when a MERVIX device attached
to this machine runs older firmware than the installed updater carries.

.DESCRIPTION
Runs mervix-update.exe list --json. A device whose line offers the update
(it runs an older version) or that waits in its bootloader without firmware
needs the remediation: the script prints their USB ports and exits 1.
Otherwise (every device up to date, or none attached) it exits 0. Nothing is
written to any device.
#>
param(
    [string]$Tool = "$env:ProgramFiles\MERVIX Updater\mervix-update.exe"
)

try { [Console]::OutputEncoding = New-Object System.Text.UTF8Encoding $false } catch { }

if (-not (Test-Path -LiteralPath $Tool -PathType Leaf)) {
    Write-Output "mervix-update.exe is not at $Tool; nothing to detect."
    exit 0
}

$older = @(& $Tool list --json | Where-Object { $_ -match '^\{"event":"device".*("update_offered":true|"mode":"bootloader")' })
if ($older.Count -gt 0) {
    $ports = $older | ForEach-Object { ($_ | ConvertFrom-Json).usb_port }
    Write-Output ("Older firmware on " + $older.Count + " device(s): " + ($ports -join ', '))
    exit 1
}
Write-Output 'Every attached MERVIX device runs the carried firmware.'
exit 0
