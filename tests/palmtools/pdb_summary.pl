#!/usr/bin/perl
# pdb_summary.pl FILE.pdb
# Reads a Palm database file with the Perl Palm database reader (Palm::PDB,
# Debian package libpalm-perl) and prints what it found in the lines
# `palmdevice dump` prints (without the hex bytes), so the two can be compared.
use strict;
use warnings;
use Palm::PDB;
use Palm::Raw;

my $file = shift or die "usage: pdb_summary.pl FILE.pdb\n";
my $pdb = Palm::PDB->new;
$pdb->Load($file) or die "$file: cannot be read\n";

use constant EPOCH_1904 => 2082844800;
my %attributeBits = (
    ResDB => 0x0001, ReadOnly => 0x0002, AppInfoDirty => 0x0004, Backup => 0x0008,
    OKToInstallNewer => 0x0010, ResetAfterInstall => 0x0020, CopyPrevention => 0x0040,
    Stream => 0x0080, Hidden => 0x0100, LaunchableData => 0x0200, Recyclable => 0x0400,
    Bundle => 0x0800, Open => 0x8000,
);
my $attributes = 0;
for my $flag (keys %attributeBits) {
    $attributes |= $attributeBits{$flag} if $pdb->{attributes}{$flag};
}
my $resource = $attributes & 0x0001;

printf "Name: %s\n", $pdb->{name};
printf "Type: %s  Creator: %s\n", $pdb->{type}, $pdb->{creator};
printf "Attributes: 0x%04X  Version: %u\n", $attributes, $pdb->{version};
printf "Created: %u  Modified: %u  Backed up: %u  Modification number: %u  Unique id seed: %u\n",
    $pdb->{ctime} + EPOCH_1904, $pdb->{mtime} + EPOCH_1904, $pdb->{baktime} + EPOCH_1904,
    $pdb->{modnum}, $pdb->{uniqueIDseed};
printf "Application info: %u bytes\n", length $pdb->{appinfo} if defined $pdb->{appinfo};
printf "Sort info: %u bytes\n", length $pdb->{sort} if defined $pdb->{sort};
if ($resource) {
    my @resources = @{$pdb->{resources} || []};
    printf "Resources: %u\n", scalar @resources;
    for my $i (0 .. $#resources) {
        my $r = $resources[$i];
        printf "  %u: %s %u, %u bytes\n", $i, $r->{type}, $r->{id}, length $r->{data};
    }
    exit 0;
}
my %recordBits = (Delete => 0x80, Dirty => 0x40, Busy => 0x20, Secret => 0x10);
my @records = @{$pdb->{records} || []};
printf "Records: %u\n", scalar @records;
for my $i (0 .. $#records) {
    my $r = $records[$i];
    my $bits = 0;
    for my $flag (keys %recordBits) {
        $bits |= $recordBits{$flag} if $r->{attributes}{$flag};
    }
    # The reader keeps the category only of records neither deleted nor busy.
    my $category = defined $r->{category} ? $r->{category} : ($r->{attributes}{archive} ? 8 : 0);
    printf "  %u: id %u, attributes 0x%02X, category %u, %u bytes\n", $i, $r->{id}, $bits, $category,
        length $r->{data};
}
