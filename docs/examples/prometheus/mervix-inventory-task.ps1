<#
.SYNOPSIS
Registers a scheduled task that leaves the MERVIX devices attached to this
machine as metrics for windows_exporter's textfile collector, every five
minutes.

.DESCRIPTION
The task runs mervix-update.exe list --prometheus FILE as the local service
account; the file is written beside and renamed over, so the collector never
reads half of it. Run this script once, as an administrator.
#>
param(
    [string]$Tool = "$env:ProgramFiles\MERVIX Updater\mervix-update.exe",
    [string]$Metrics = "$env:ProgramFiles\windows_exporter\textfile_inputs\mervix.prom"
)

$action = New-ScheduledTaskAction -Execute $Tool -Argument "-q list --prometheus `"$Metrics`""
$trigger = New-ScheduledTaskTrigger -Once -At (Get-Date) -RepetitionInterval (New-TimeSpan -Minutes 5)
$principal = New-ScheduledTaskPrincipal -UserId 'NT AUTHORITY\LOCAL SERVICE' -LogonType ServiceAccount
Register-ScheduledTask -TaskName 'MERVIX inventory' -Action $action -Trigger $trigger -Principal $principal -Force
